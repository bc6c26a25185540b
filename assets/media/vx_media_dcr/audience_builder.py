"""Computations of audience builder rooms, run inside the enclave's Python
containers."""

from .common import rounding
from .common.audience_builder_config import AudienceBuilderConfig, load_config
from .common.error import MediaDcrError
from .common.model_quality import (
    ModelEvaluationConfig,
    ModelEvaluationDistanceToEmbedding,
    ModelEvaluationJaccard,
    ModelEvaluationRocCurve,
)
from .common.models import ModelType
from .common.paths import NodePaths
from .common.rounding import ROUND_FLOATS_TO, round_audience_size
from .spark import utils
from .spark.audience_computations import (
    AudienceInsightsSettings,
    SeedScoringSettings,
    UserDataSettings,
    compute_data_insights,
    compute_relevant_users,
    get_lookalike_audience_statistics,
    overlap_basic,
    overlap_statistics,
    prepare_training_data,
    retrieve_model_quality_report,
    score_users,
    score_users_for_model_evaluation,
)
from .spark.audience_user_lists import (
    create_requested_user_list,
    estimate_requested_audience_size,
    get_requested_user_list,
)
from .spark.audiences import (
    AUDIENCES_JSON_SUPPORTED_VERSION,
    AudienceUserListSettings,
    RequestedAudience,
    create_audience_user_list,
    estimate_audience_size,
    get_activated_audience,
    get_data_attributes,
    is_published,
    load_audiences_document,
    load_requested_audience,
)
from .spark.ingest import ingest_embeddings
from .spark.session import spark_session

# What the room kind's run scripts call.
__all__ = [
    "AUDIENCES_JSON_SUPPORTED_VERSION",
    "AudienceBuilderConfig",
    "AudienceInsightsSettings",
    "AudienceUserListSettings",
    "MediaDcrError",
    "ModelEvaluationConfig",
    "ModelEvaluationDistanceToEmbedding",
    "ModelEvaluationJaccard",
    "ModelEvaluationRocCurve",
    "ModelType",
    "NodePaths",
    "ROUND_FLOATS_TO",
    "RequestedAudience",
    "SeedScoringSettings",
    "UserDataSettings",
    "compute_data_insights",
    "compute_relevant_users",
    "create_audience_user_list",
    "create_requested_user_list",
    "estimate_audience_size",
    "estimate_requested_audience_size",
    "get_activated_audience",
    "get_data_attributes",
    "get_lookalike_audience_statistics",
    "get_requested_user_list",
    "ingest_embeddings",
    "is_published",
    "load_audiences_document",
    "load_config",
    "load_requested_audience",
    "overlap_basic",
    "overlap_statistics",
    "prepare_training_data",
    "retrieve_model_quality_report",
    "round_audience_size",
    "rounding",
    "score_users",
    "score_users_for_model_evaluation",
    "spark_session",
    "utils",
]
