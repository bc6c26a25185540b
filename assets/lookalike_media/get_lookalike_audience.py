"""The users of the one activated audience the publisher asks for, one per line."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.get_lookalike_audience(
            output_path=ROOT + "/output/audience_users.csv",
            activated_audiences_path=ROOT + "/input/activated_audiences.json",
            requested_audience_path=ROOT + "/input/requested_audience.json",
            created_audiences_dir=ROOT + "/input/create_activated_audiences")
