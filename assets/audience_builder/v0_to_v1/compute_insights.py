"""Computes the insights of the overlap against the publisher's population."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx
from part import compute_insights  #@ include audience_builder/shared/compute_insights.py

SEGMENTS = ROOT + "/input/ingest_segments/segments.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/demographics.parquet"

if __name__ == "__main__":
    with catch_safe_error():
        compute_insights(vx, ROOT, segments=SEGMENTS, demographics=DEMOGRAPHICS)
