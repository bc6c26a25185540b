"""Computes the population of publisher users that insights and models describe."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx
from part import compute_relevant_users  #@ include audience_builder/shared/compute_relevant_users.py

MATCHING = ROOT + "/input/ingest_matching/dataset.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"

if __name__ == "__main__":
    with catch_safe_error():
        compute_relevant_users(vx, ROOT, matching=MATCHING, segments=SEGMENTS)
