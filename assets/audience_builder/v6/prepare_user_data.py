"""Prepares the training data of the lookalike models."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx
from part import prepare_user_data  #@ include audience_builder/shared/prepare_user_data.py

MATCHING = ROOT + "/input/ingest_matching/dataset.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"

if __name__ == "__main__":
    with catch_safe_error():
        prepare_user_data(vx, ROOT, matching=MATCHING, segments=SEGMENTS, demographics=DEMOGRAPHICS)
