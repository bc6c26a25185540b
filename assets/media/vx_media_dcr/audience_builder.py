"""Computations of audience builder rooms, run inside the enclave's Python
containers."""

from .common import rounding
from .spark.audience_computations import (compute_data_insights, compute_relevant_users,
                              get_lookalike_audience_statistics, overlap_basic, overlap_statistics,
                              prepare_training_data, retrieve_model_quality_report, score_users,
                              score_users_for_model_evaluation)
from .common.audience_builder_config import AudienceBuilderConfig, load_config
from .spark.audience_user_lists import (create_requested_user_list, estimate_requested_audience_size,
                            get_requested_user_list)
from .spark.audiences import (AUDIENCES_JSON_SUPPORTED_VERSION, RequestedAudience,
                        create_audience_user_list, estimate_audience_size, get_activated_audience,
                        get_data_attributes, load_requested_audience)
from .common.error import MediaDcrError
from .spark.ingest import ingest_embeddings
from .common.model_quality import (ModelEvaluationConfig, ModelEvaluationDistanceToEmbedding,
                            ModelEvaluationJaccard, ModelEvaluationRocCurve)
from .common.rounding import ROUND_FLOATS_TO, round_audience_size
from .common.models import ModelType
from .spark import utils
from .spark.session import spark_session
