"""The overlap between the publisher's and the advertiser's users."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.overlap_basic(vx.NodePaths.under(ROOT),
                         matching_path=ROOT + "/input/ingest_matching/matching.db",
                         audiences_path=ROOT + "/input/ingest_audiences/audiences.db",
                         relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db")
