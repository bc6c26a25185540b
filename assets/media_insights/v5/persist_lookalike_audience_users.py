"""Writes the user list of every activated lookalike audience."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session


SCORED_USERS_DIR = ROOT + "/input/score_users"
ACTIVATED_AUDIENCES_PATH = ROOT + "/input/activated_audiences.json"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([SCORED_USERS_DIR])) as ss:
        vx.create_activated_audiences(
            ss=ss,
            paths=vx.NodePaths.under(ROOT),
            scored_users_dir=SCORED_USERS_DIR,
            activated_audiences_path=ACTIVATED_AUDIENCES_PATH,
        )
