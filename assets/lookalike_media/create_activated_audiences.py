"""One user list per activated (audience, reach) pair."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.create_activated_audiences(
            vx.NodePaths.under(ROOT),
            activated_audiences_path=ROOT + "/input/activated_audiences.json",
            scored_users_dir=ROOT + "/input/score_users")
