"""What media insights rooms of compute versions v0, v1 and v2 run otherwise
than version 3 (media_insights_sqlite, which their other run scripts call):
the users' total first in "scopes.json", one model type (XGB) without a
per-model level in "scored_users.json", one flat list of available
audiences, no exclusion targeting, and a model quality report per
audience."""

from .common.config import Config, load_config
from .common.error import MediaDcrError
from .common.paths import NodePaths
from .sqlite.audience_activation import (
    ActivatedAudienceInputs,
    RequestedAudience,
    container_request,
)
from .sqlite.audience_activation import (
    compute_available_audiences_v0_to_v2 as compute_available_audiences,
)
from .sqlite.audience_activation import (
    create_activated_audiences_v0_to_v2 as create_activated_audiences,
)
from .sqlite.audience_activation import get_activated_audience_v0_to_v2 as get_activated_audience
from .sqlite.audience_activation import (
    retrieve_model_quality_report_v0_to_v2 as retrieve_model_quality_report,
)
from .sqlite.lookalike_models import TrainingDataInputs
from .sqlite.lookalike_models import prepare_training_data_v0_to_v2 as prepare_training_data
from .sqlite.lookalike_models import score_users_one_model as score_users

# What the room versions' run scripts call.
__all__ = [
    "ActivatedAudienceInputs",
    "Config",
    "MediaDcrError",
    "NodePaths",
    "RequestedAudience",
    "TrainingDataInputs",
    "compute_available_audiences",
    "container_request",
    "create_activated_audiences",
    "get_activated_audience",
    "load_config",
    "prepare_training_data",
    "retrieve_model_quality_report",
    "score_users",
]
