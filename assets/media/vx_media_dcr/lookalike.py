"""Computations of lookalike rooms, run inside the enclave's Python
containers. Every working file is an SQLite database."""

from .common import entry
from .common.config import Config, load_config
from .common.entry import *  # noqa: F403 (the names of every entry, listed in entry.__all__)
from .common.paths import NodePaths
from .sqlite import activation
from .sqlite.activation import (
    compute_audience_sizes,
    create_activated_audiences,
)
from .sqlite.ingest import (
    ingest_audiences,
    ingest_demographics,
    ingest_embeddings,
    ingest_matching,
    ingest_segments,
)
from .sqlite.insights import (
    InsightsSettings,
    compute_data_insights,
    prepare_advertiser_data,
    prepare_advertiser_data_for_created_audiences,
)
from .sqlite.overlap import compute_relevant_users, overlap_basic
from .sqlite.scoring import TrainingDataSettings, prepare_training_data, score_users

# What the room kind's run scripts call.
__all__ = [
    "__version__",
    "InsightsSettings",
    "TrainingDataSettings",
    "compute_audience_sizes",
    "compute_data_insights",
    "compute_relevant_users",
    "create_activated_audiences",
    "get_lookalike_audience",
    "ingest_audiences",
    "ingest_demographics",
    "ingest_embeddings",
    "ingest_matching",
    "ingest_segments",
    "init_from_path",
    "overlap_basic",
    "prepare_advertiser_data",
    "prepare_advertiser_data_for_created_audiences",
    "prepare_training_data",
    "score_users",
]
__all__ += entry.__all__

__version__ = "@PACKAGE_VERSION@"

# Compute v2 rooms refuse every (audience, reach) pair they do not hand out
# with one text, naming no audience; compute v1 and v3 name the audience type.
_COMPUTE_V2_VERSION = "lookalike-v2"


def init_from_path(path: str) -> Config:
    """Loads the room's "lm_dcr_config.json" (its model evaluation and debug
    mode) before anything else of a computation runs."""
    return load_config(path)


def get_lookalike_audience(paths: NodePaths, activated_audiences_path: str,
                           requested_audience_path: str, created_audiences_dir: str) -> None:
    """Copies the user list of the requested (audience type, reach) pair when
    the advertiser published it; any other pair is refused."""
    refusal = activation.UNLISTED_PAIR_REFUSAL if __version__ == _COMPUTE_V2_VERSION else None
    activation.get_lookalike_audience(paths, activated_audiences_path, requested_audience_path,
                                      created_audiences_dir, refusal=refusal)
