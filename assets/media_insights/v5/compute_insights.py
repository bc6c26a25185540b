"""Computes the audience insights: the affinity of the matched users to the
publisher's segments and demographics, noisy and thresholded."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session
from part import compute_insights  #@ include media_insights/shared/compute_insights.py

with catch_safe_error():
    compute_insights(vx, spark_session, ROOT, require_result_hash=False)
