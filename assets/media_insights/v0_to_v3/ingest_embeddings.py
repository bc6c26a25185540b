"""Ingests the publisher's embeddings (user id, scope, values) into
/output/embeddings.db; a room without embeddings gets an empty output.

The room does not know how many values a row holds, so it cannot validate
the file as it validates the audiences: the data lab that prepared the
dataset checked it, and ingestion refuses rows of another width."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

CSV_PATH = ROOT + "/input/embeddings"

with catch_safe_error():
    if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
        vx.load_config(ROOT + "/input/lm_dcr_config.json")
        vx.ingest_embeddings(vx.NodePaths.under(ROOT), csv_path=CSV_PATH)
