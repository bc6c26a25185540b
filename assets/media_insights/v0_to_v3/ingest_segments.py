"""Ingests the publisher's segments (user id, segment) into
/output/segments.db; a room without segments gets an empty output."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

CSV_PATH = ROOT + "/input/segments"

with catch_safe_error():
    if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
        vx.load_config(ROOT + "/input/lm_dcr_config.json")
        vx.ingest_segments(vx.NodePaths.under(ROOT), csv_path=CSV_PATH)
