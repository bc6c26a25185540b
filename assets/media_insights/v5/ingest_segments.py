"""Ingests the publisher's segments file, when it was provided, into /output."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session

CSV_PATH = ROOT + "/input/segments"

# Without the optional dataset the output stays empty.
if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
    with catch_safe_error():
        vx.load_config(ROOT + "/input/lm_dcr_config.json")
        with spark_session(ROOT + "/scratch", name="MDCR",
                           config=vx.utils.get_spark_config([CSV_PATH])) as ss:
            vx.ingest_segments(ss=ss, paths=vx.NodePaths.under(ROOT), csv_path=CSV_PATH)
