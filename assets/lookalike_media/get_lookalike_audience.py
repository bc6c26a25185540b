"""The users of the one activated audience the publisher asks for, one per line."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.get_lookalike_audience(
            vx.NodePaths.under(ROOT),
            activated_audiences_path=ROOT + "/input/activated_audiences.json",
            requested_audience_path=ROOT + "/input/requested_audience.json",
            created_audiences_dir=ROOT + "/input/create_activated_audiences")
