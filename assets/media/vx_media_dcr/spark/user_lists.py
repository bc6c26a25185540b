"""The work of the scripts that write the requested audience's users: the
publisher's and the advertiser's differ only in the activation list they read
(the advertiser's own view of it, published or not) and whether the entry
must be published."""

import os

from ..common.config import load_config
from ..common.input_files import read_json
from ..common.lookalike_lists import LOOKALIKE_USERS_INDEX
from ..common.paths import NodePaths
from .activation import ActivatedAudienceSettings, RequestedAudience, get_activated_audience
from .utils import get_spark_config


def write_requested_audience_users(paths: NodePaths, activated_audiences_path: str,
                                   require_is_published: bool) -> None:
    from quillmoor_util.spark import spark_session

    load_config(paths.input("lm_dcr_config.json"))
    # A request that is not JSON is a safe error naming the file.
    requested_audience = RequestedAudience.from_value(
        read_json(paths.input("requested_audience.json"), "requested_audience.json"))
    lookalike_dir = paths.input("persist_lookalike_audience_users")
    overlap_path = paths.input("overlap_basic", "overlap.parquet")
    matching_path = paths.input("ingest_matching", "matching.parquet")
    inputs = [p for p in (overlap_path, matching_path, lookalike_dir) if os.path.exists(p)]
    with spark_session(paths.temp_dir, name="MDCR",
                       config=get_spark_config(inputs) if inputs else None) as ss:
        get_activated_audience(ss, requested_audience, paths, ActivatedAudienceSettings(
            activated_audiences_path=activated_audiences_path,
            lookalike_audiences_dir=lookalike_dir,
            lookalike_audiences_config_path=lookalike_dir + "/" + LOOKALIKE_USERS_INDEX,
            overlap_path=overlap_path,
            matching_path=matching_path,
            output_csv_path=paths.output("audience_users.csv"),
            require_is_published=require_is_published,
        ))
