"""Ingests the publisher's segments as Parquet, when they were provided."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

SEGMENTS = ROOT + "/input/segments"


def main() -> None:
    # An optional dataset that was not provided leaves the output empty.
    if not os.path.exists(SEGMENTS) or os.path.getsize(SEGMENTS) == 0:
        return
    vx.load_config(ROOT + "/input/config.json")
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[SEGMENTS]) as ss:
        vx.ingest_segments(ss=ss, paths=paths, csv_path=SEGMENTS)


if __name__ == "__main__":
    with catch_safe_error():
        main()
