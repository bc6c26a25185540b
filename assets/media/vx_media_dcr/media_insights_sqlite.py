"""Computations of media insights rooms of compute versions v0 to v3, run
inside the enclave's Python containers on the SQLite engine: every working
file is an SQLite database whose values are integer codes. This is what
version 3 runs; media_insights_v0_to_v2 holds what the earlier versions run
otherwise."""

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
from .sqlite.audience_activation import (
    ActivatedAudienceInputs,
    RequestedAudience,
    compute_available_audiences,
    container_request,
    create_activated_audiences,
    exclusion_targeting,
    get_activated_audience,
    retargeting,
)
from .sqlite.audience_insights import InsightsInputs, compute_data_insights
from .sqlite.audience_overlap import compute_relevant_users, overlap_basic
from .sqlite.ingest import (
    ingest_audiences,
    ingest_demographics,
    ingest_embeddings,
    ingest_matching,
    ingest_segments,
)
from .sqlite.lookalike_models import TrainingDataInputs, prepare_training_data, score_users

# What the room versions' run scripts call.
__all__ = [
    "ActivatedAudienceInputs",
    "Config",
    "InsightsInputs",
    "MediaDcrError",
    "ModelEvaluationConfig",
    "ModelEvaluationDistanceToEmbedding",
    "ModelEvaluationJaccard",
    "ModelEvaluationRocCurve",
    "ModelType",
    "NodePaths",
    "RequestedAudience",
    "TrainingDataInputs",
    "compute_available_audiences",
    "compute_data_insights",
    "compute_relevant_users",
    "container_request",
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
]
