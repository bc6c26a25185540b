"""Ingests the advertiser's validated audiences into a database in /output,
with the ingestion report."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.ingest_audiences(vx.NodePaths.under(ROOT),
                            csv_path=ROOT + "/input/audiences/dataset.csv")
