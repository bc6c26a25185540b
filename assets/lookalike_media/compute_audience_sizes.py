"""The size of every audience at every reach level."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.compute_audience_sizes(scored_users_dir=ROOT + "/input/score_users",
                                  output_dir=ROOT + "/output")
