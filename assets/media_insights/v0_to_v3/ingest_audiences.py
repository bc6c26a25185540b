"""Ingests the advertiser's validated audiences (matching id, audience type)
into /output/audiences.db, with a report of the rows kept and dropped."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.ingest_audiences(vx.NodePaths.under(ROOT), csv_path=ROOT + "/input/audiences/dataset.csv")
