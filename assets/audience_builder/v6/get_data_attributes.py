"""The segments and demographic values that audiences can be built from."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"


def main():
    files = [p for p in (SEGMENTS, DEMOGRAPHICS) if os.path.exists(p)]
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.get_data_attributes(ss=ss, paths=paths, demographics_path=DEMOGRAPHICS,
                               segments_path=SEGMENTS)


if __name__ == "__main__":
    with catch_safe_error():
        main()
