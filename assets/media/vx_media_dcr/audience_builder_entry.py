"""Computations of audience builder rooms, run inside the enclave's Python
containers."""

from . import rounding, utils
from .ab_computations import (compute_data_insights, compute_relevant_users,
                              get_lookalike_audience_statistics, overlap_basic, overlap_statistics,
                              prepare_training_data, retrieve_model_quality_report, score_users,
                              score_users_for_model_evaluation)
from .ab_config import AudienceBuilderConfig, load_config
from .ab_user_lists import (create_requested_user_list, estimate_requested_audience_size,
                            get_requested_user_list)
from .audiences import (AUDIENCES_JSON_SUPPORTED_VERSION, RequestedAudience,
                        create_audience_user_list, estimate_audience_size, get_activated_audience,
                        get_data_attributes, load_requested_audience)
from .error import MediaDcrError
from .ingest import ingest_embeddings
from .model_quality import (ModelEvaluationConfig, ModelEvaluationDistanceToEmbedding,
                            ModelEvaluationJaccard, ModelEvaluationRocCurve)
from .rounding import ROUND_FLOATS_TO, round_audience_size
from .score_users import ModelType
from .session import spark_session
