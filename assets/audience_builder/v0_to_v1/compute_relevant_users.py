"""Computes the population of publisher users that insights and models describe."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx
from part import compute_relevant_users  #@ include audience_builder/shared/compute_relevant_users.py

MATCHING = ROOT + "/input/ingest_matching/matching.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/segments.parquet"

if __name__ == "__main__":
    with catch_safe_error():
        compute_relevant_users(vx, ROOT, matching=MATCHING, segments=SEGMENTS)
