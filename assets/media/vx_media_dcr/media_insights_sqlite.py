"""Computations of media insights rooms of compute versions v0 to v3, run
inside the enclave's Python containers on the SQLite engine: every working
file is an SQLite database whose values are integer codes. This is what
version 3 runs; media_insights_v0_to_v2 holds what the earlier versions run
otherwise."""

from .common import entry
from .common.entry import *  # noqa: F403 (the names of every entry, listed in entry.__all__)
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
    "InsightsInputs",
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
    "overlap_basic",
    "prepare_training_data",
    "retargeting",
    "score_users",
]
__all__ += entry.__all__
