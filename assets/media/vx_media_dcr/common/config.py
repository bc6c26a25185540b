"""The room's settings for the scripts: "lm_dcr_config.json"."""

import dataclasses
import json
import os
from typing import Optional

from .error import MediaDcrError
from .logger import get_logger
from .model_quality import ModelEvaluationConfig


@dataclasses.dataclass
class Config:
    enable_debug_mode: bool
    enable_insights: bool
    enable_lookalike: bool
    enable_retargeting: bool
    enable_exclusion_targeting: bool
    hide_absolute_values_from_insights: bool
    model_evaluation: Optional[ModelEvaluationConfig]


def read_flag(values, key):
    value = values.get(key, False)
    if not isinstance(value, bool):
        raise MediaDcrError.from_safe(f"The configuration value '{key}' must be true or false")
    return value


def load_config(path):
    if not os.path.exists(path):
        raise MediaDcrError.from_safe(f"Cannot load config from path '{path}' as it does not exist")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    values = json.loads(text)
    if not isinstance(values, dict):
        raise MediaDcrError.from_safe("The configuration must be a JSON object")
    config = Config(
        enable_debug_mode=read_flag(values, "enableDebugMode"),
        enable_insights=read_flag(values, "enableInsights"),
        enable_lookalike=read_flag(values, "enableLookalike"),
        enable_retargeting=read_flag(values, "enableRetargeting"),
        enable_exclusion_targeting=read_flag(values, "enableExclusionTargeting"),
        hide_absolute_values_from_insights=read_flag(values, "hideAbsoluteValuesFromInsights"),
        model_evaluation=ModelEvaluationConfig.from_json(values.get("modelEvaluation")),
    )
    # Set before the first log line: the environment tells later processes of
    # the container (and the log) which mode the room runs in.
    os.environ["VX_ENABLE_DEBUG_MODE"] = "true" if config.enable_debug_mode else "false"
    get_logger().info("Loaded config: %s", text)
    return config
