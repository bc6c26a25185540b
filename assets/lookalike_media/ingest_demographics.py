"""Ingests the publisher's demographics, when provided, into a database in /output."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        # The dataset is optional: without it the output stays empty.
        if os.path.isfile(ROOT + "/input/demographics") and os.path.getsize(ROOT + "/input/demographics") > 0:
            vx.ingest_demographics(vx.NodePaths.under(ROOT), csv_path=ROOT + "/input/demographics")
