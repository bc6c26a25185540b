"""Ingests the publisher's demographics, when uploaded, into a database in /output."""

import os

from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        DEMOGRAPHICS_PATH = ROOT + "/input/demographics"
        if os.path.isfile(DEMOGRAPHICS_PATH) and os.path.getsize(DEMOGRAPHICS_PATH) > 0:
            vx.ingest_demographics(output_dir=ROOT + "/output", csv_path=DEMOGRAPHICS_PATH)
