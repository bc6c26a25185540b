"""Computations of media rooms, run inside the enclave's Python containers."""

from .spark import utils
from .spark.activation import (RequestedAudience, compute_available_audiences,
                         create_activated_audiences, get_activated_audience)
from .common.config import Config, load_config
from .common.error import MediaDcrError
from .spark.exclusion_targeting import exclusion_targeting
from .spark.ingest import (ingest_audiences, ingest_demographics, ingest_embeddings, ingest_matching,
                     ingest_segments)
from .spark.insights import compute_data_insights
from .common.model_quality import (ModelEvaluationConfig, ModelEvaluationDistanceToEmbedding,
                            ModelEvaluationJaccard, ModelEvaluationRocCurve)
from .spark.overlap import overlap_basic
from .spark.relevant_users import compute_relevant_users
from .spark.retarget import retargeting
from .common.models import ModelType, retrieve_model_quality_report
from .spark.score_users import prepare_training_data, score_users
