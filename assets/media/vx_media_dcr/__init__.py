"""Computations of media rooms, run inside the enclave's Python containers."""

from . import utils
from .activation import (RequestedAudience, compute_available_audiences,
                         create_activated_audiences, get_activated_audience)
from .config import Config, load_config
from .error import MediaDcrError
from .exclusion_targeting import exclusion_targeting
from .ingest import (ingest_audiences, ingest_demographics, ingest_embeddings, ingest_matching,
                     ingest_segments)
from .insights import compute_data_insights
from .model_quality import (ModelEvaluationConfig, ModelEvaluationDistanceToEmbedding,
                            ModelEvaluationJaccard, ModelEvaluationRocCurve)
from .overlap import overlap_basic
from .relevant_users import compute_relevant_users
from .retarget import retargeting
from .score_users import ModelType, prepare_training_data, retrieve_model_quality_report, score_users
