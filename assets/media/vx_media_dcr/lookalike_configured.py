"""The entry of the lookalike run scripts that read the room's configuration
file themselves and hand the parsed settings to the package (the scoring
script of compute v2). The other scripts call the `lookalike` entry."""

import os
from typing import Any, Dict, Optional, Sequence

from .common import model_quality
from .common.config import Config, read_flag
from .common.error import MediaDcrError
from .common.logger import get_logger
from .common.paths import NodePaths
from .sqlite import scoring

__all__ = ["ModelEvaluationConfig", "init_from_config", "score_users"]


class ModelEvaluationConfig(model_quality.ModelEvaluationConfig):
    @classmethod
    def with_stringified_types(cls, pre_scope_merge: Sequence[Any],
                               post_scope_merge: Sequence[Any]) -> "ModelEvaluationConfig":
        """The settings from the names the configuration file writes
        ("ROC_CURVE", "JACCARD", ...)."""
        return cls([model_quality.evaluation_from_name(n) for n in pre_scope_merge or ()],
                   [model_quality.evaluation_from_name(n) for n in post_scope_merge or ()])


def init_from_config(values: Dict[str, Any]) -> Config:
    """The room's "lm_dcr_config.json" already parsed, taken before anything
    else of a computation runs."""
    if not isinstance(values, dict):
        raise MediaDcrError.from_safe("The configuration must be a JSON object")
    config = Config(
        enable_debug_mode=read_flag(values, "enableDebugMode"),
        enable_insights=read_flag(values, "enableInsights"),
        enable_lookalike=read_flag(values, "enableLookalike"),
        enable_retargeting=read_flag(values, "enableRetargeting"),
        enable_exclusion_targeting=read_flag(values, "enableExclusionTargeting"),
        hide_absolute_values_from_insights=read_flag(values, "hideAbsoluteValuesFromInsights"),
        model_evaluation=model_quality.ModelEvaluationConfig.from_json(
            values.get("modelEvaluation")),
    )
    os.environ["VX_ENABLE_DEBUG_MODE"] = "true" if config.enable_debug_mode else "false"
    get_logger().info("Loaded the configuration (model evaluation %s)",
                      "set" if config.model_evaluation else "not set")
    return config


def score_users(output_dir: str, training_data_dir_path: str,
                model_evaluation_config: Optional[model_quality.ModelEvaluationConfig] = None
                ) -> None:
    """Scores the relevant users from the training data; the evaluation
    settings, when given, add the model quality report."""
    evaluation = model_evaluation_config
    scoring.score_users(NodePaths(output_dir=output_dir), training_data_dir=training_data_dir_path,
                        pre_scope_merge=evaluation.pre_scope_merge if evaluation else None,
                        post_scope_merge=evaluation.post_scope_merge if evaluation else None)
