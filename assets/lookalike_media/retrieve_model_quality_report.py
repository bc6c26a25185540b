"""The quality report of the lookalike model."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.retrieve_model_quality_report(vx.NodePaths.under(ROOT),
                                         scored_users_dir=ROOT + "/input/score_users")
