"""The quality report of the lookalike model."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.retrieve_model_quality_report(output_dir=ROOT + "/output",
                                         scored_users_dir=ROOT + "/input/score_users")
