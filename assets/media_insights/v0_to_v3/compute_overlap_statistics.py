"""Publishes the overlap statistics of overlap_basic as this computation's result."""

import shutil

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    shutil.copyfile(ROOT + "/input/overlap_basic/overlap.json", ROOT + "/output/overlap.json")
