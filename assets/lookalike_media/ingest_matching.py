"""Joins the publisher's matching data with the ingested audiences."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.ingest_matching(vx.NodePaths.under(ROOT),
                           audiences_db_path=ROOT + "/input/ingest_audiences/audiences.db",
                           matching_csv_path=ROOT + "/input/matching")
