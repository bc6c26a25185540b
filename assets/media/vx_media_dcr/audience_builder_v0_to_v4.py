"""Computations of audience builder rooms of compute versions v0 to v4, run
inside the enclave's Python containers: those of the later versions, and the
ingestion of the publisher's CSV files and the advertiser's audiences that
the rooms of versions v0 and v1 run themselves (later versions mount the
validated datasets instead)."""

from .audience_builder import *  # noqa: F403 - the later versions' operations, as they are
from .audience_builder import __all__ as _LATER_VERSIONS
from .spark.ingest import (
    ingest_audiences,
    ingest_demographics,
    ingest_matching,
    ingest_segments,
)

# What the run scripts of these versions call.
__all__ = list(_LATER_VERSIONS)
__all__ += [
    "ingest_audiences",
    "ingest_demographics",
    "ingest_matching",
    "ingest_segments",
]
