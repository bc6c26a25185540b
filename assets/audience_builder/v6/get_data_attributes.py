"""The segments and demographic values that audiences can be built from."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"


def main():
    files = [p for p in (SEGMENTS, DEMOGRAPHICS) if os.path.exists(p)]
    with vx.spark_session(vx.NodePaths.under(ROOT), input_files=files) as ss:
        vx.get_data_attributes(ss=ss, demographics_path=DEMOGRAPHICS, segments_path=SEGMENTS,
                               output_dir=ROOT + "/output")


if __name__ == "__main__":
    with catch_safe_error():
        main()
