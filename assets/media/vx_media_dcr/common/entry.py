"""What the entry modules of media insights and lookalike rooms offer their
run scripts whatever engine computes the room: the room's configuration, the
package's error, a node's paths and the model types with their quality
report. Each entry re-exports these next to its engine's operations."""

from .config import Config, load_config
from .error import MediaDcrError
from .model_quality import (
    ModelEvaluationConfig,
    ModelEvaluationDistanceToEmbedding,
    ModelEvaluationJaccard,
    ModelEvaluationRocCurve,
)
from .models import ModelType, retrieve_model_quality_report
from .paths import NodePaths

__all__ = [
    "Config",
    "MediaDcrError",
    "ModelEvaluationConfig",
    "ModelEvaluationDistanceToEmbedding",
    "ModelEvaluationJaccard",
    "ModelEvaluationRocCurve",
    "ModelType",
    "NodePaths",
    "load_config",
    "retrieve_model_quality_report",
]
