"""The audience builder room's settings for the scripts: "config.json"."""

import dataclasses
import json
import os
from typing import Optional

from .config import read_flag
from .error import MediaDcrError
from .logger import get_logger
from .model_quality import ModelEvaluationConfig


@dataclasses.dataclass
class AudienceBuilderConfig:
    model_evaluation: Optional[ModelEvaluationConfig]
    enable_debug_mode: bool
    enable_remarketing: bool
    enable_insights: bool
    enable_lookalike_audiences: bool
    enable_hide_absolute_audience_sizes: bool
    enable_rulebased: bool


def load_config(path):
    if not os.path.exists(path):
        raise MediaDcrError.from_safe(f"Cannot load config from path '{path}' as it does not exist")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    values = json.loads(text)
    if not isinstance(values, dict):
        raise MediaDcrError.from_safe("The configuration must be a JSON object")
    config = AudienceBuilderConfig(
        model_evaluation=ModelEvaluationConfig.from_json(values.get("modelEvaluation")),
        enable_debug_mode=read_flag(values, "enableDebugMode"),
        enable_remarketing=read_flag(values, "enableRemarketing"),
        enable_insights=read_flag(values, "enableInsights"),
        enable_lookalike_audiences=read_flag(values, "enableLookalikeAudiences"),
        enable_hide_absolute_audience_sizes=read_flag(values, "enableHideAbsoluteAudienceSizes"),
        enable_rulebased=read_flag(values, "enableRuleBasedAudiences"),
    )
    os.environ["VX_ENABLE_DEBUG_MODE"] = "true" if config.enable_debug_mode else "false"
    get_logger().info("Loaded config: %s", text)
    return config
