"""Writes the user list of every activated lookalike audience."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402


SCORED_USERS_DIR = ROOT + "/input/score_users"
ACTIVATED_AUDIENCES_PATH = ROOT + "/input/activated_audiences.json"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([SCORED_USERS_DIR])) as ss:
        vx.create_activated_audiences(
            ss=ss,
            output_dir=ROOT + "/output",
            scored_users_dir=SCORED_USERS_DIR,
            activated_audiences_path=ACTIVATED_AUDIENCES_PATH,
            temp_dir=ROOT + "/scratch",
        )
