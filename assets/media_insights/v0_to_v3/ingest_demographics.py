"""Ingests the publisher's demographics (user id, age, gender) into
/output/demographics.db; a room without demographics gets an empty output."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

CSV_PATH = ROOT + "/input/demographics"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
        vx.ingest_demographics(vx.NodePaths.under(ROOT), csv_path=CSV_PATH)
