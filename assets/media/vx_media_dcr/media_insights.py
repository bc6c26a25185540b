"""Computations of media rooms, run inside the enclave's Python containers."""

from .common.config import Config, load_config
from .common.error import MediaDcrError
from .common.model_quality import (
    ModelEvaluationConfig,
    ModelEvaluationDistanceToEmbedding,
    ModelEvaluationJaccard,
    ModelEvaluationRocCurve,
)
from .common.models import ModelType, retrieve_model_quality_report
from .common.paths import NodePaths
from .spark import utils
from .spark.activation import (
    ActivatedAudienceSettings,
    AvailableAudiencesSettings,
    RequestedAudience,
    compute_available_audiences,
    create_activated_audiences,
    get_activated_audience,
)
from .spark.exclusion_targeting import exclusion_targeting
from .spark.ingest import (
    ingest_audiences,
    ingest_demographics,
    ingest_embeddings,
    ingest_matching,
    ingest_segments,
)
from .spark.insights import InsightsSettings, compute_data_insights
from .spark.overlap import OverlapSettings, overlap_basic
from .spark.relevant_users import compute_relevant_users
from .spark.retarget import retargeting
from .spark.score_users import (
    ScoringSettings,
    TrainingDataSettings,
    prepare_training_data,
    score_users,
)

# What the room kind's run scripts call.
__all__ = [
    "ActivatedAudienceSettings",
    "AvailableAudiencesSettings",
    "Config",
    "InsightsSettings",
    "MediaDcrError",
    "ModelEvaluationConfig",
    "ModelEvaluationDistanceToEmbedding",
    "ModelEvaluationJaccard",
    "ModelEvaluationRocCurve",
    "ModelType",
    "NodePaths",
    "OverlapSettings",
    "RequestedAudience",
    "ScoringSettings",
    "TrainingDataSettings",
    "compute_available_audiences",
    "compute_data_insights",
    "compute_relevant_users",
    "create_activated_audiences",
    "exclusion_targeting",
    "get_activated_audience",
    "ingest_audiences",
    "ingest_demographics",
    "ingest_embeddings",
    "ingest_matching",
    "ingest_segments",
    "load_config",
    "overlap_basic",
    "prepare_training_data",
    "retargeting",
    "retrieve_model_quality_report",
    "score_users",
    "utils",
]
