"""Computations of lookalike rooms, run inside the enclave's Python
containers. Every working file is an SQLite database."""

from .common.config import Config, load_config
from .common.error import MediaDcrError
from .sqlite.activation import compute_audience_sizes, create_activated_audiences, get_lookalike_audience
from .sqlite.ingest import (ingest_audiences, ingest_demographics, ingest_embeddings, ingest_matching,
                         ingest_segments)
from .sqlite.insights import (compute_data_insights, prepare_advertiser_data,
                           prepare_advertiser_data_for_created_audiences)
from .sqlite.overlap import compute_relevant_users, overlap_basic
from .sqlite.scoring import prepare_training_data, score_users
from .common.model_quality import (ModelEvaluationConfig, ModelEvaluationDistanceToEmbedding,
                            ModelEvaluationJaccard, ModelEvaluationRocCurve)
from .common.models import ModelType, retrieve_model_quality_report

__version__ = "@PACKAGE_VERSION@"


def init_from_path(path):
    """Loads the room's "lm_dcr_config.json" (its model evaluation and debug
    mode) before anything else of a computation runs."""
    return load_config(path)
