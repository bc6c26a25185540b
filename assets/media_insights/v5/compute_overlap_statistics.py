"""Publishes the overlap statistics of overlap_basic as this computation's result."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402


import shutil  # noqa: E402

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    shutil.copyfile(ROOT + "/input/overlap_basic/overlap.json", ROOT + "/output/overlap.json")
