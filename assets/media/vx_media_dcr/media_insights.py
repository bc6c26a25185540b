"""Computations of media rooms, run inside the enclave's Python containers."""

from .common import entry
from .common.entry import *  # noqa: F403 (the names of every entry, listed in entry.__all__)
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
    "InsightsSettings",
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
    "overlap_basic",
    "prepare_training_data",
    "retargeting",
    "score_users",
    "utils",
]
__all__ += entry.__all__
