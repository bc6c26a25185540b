"""The segments and demographic values that audiences can be built from."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx
from part import get_data_attributes  #@ include audience_builder/shared/get_data_attributes.py

SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"

if __name__ == "__main__":
    with catch_safe_error():
        get_data_attributes(vx, ROOT, segments=SEGMENTS, demographics=DEMOGRAPHICS)
