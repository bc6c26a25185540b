"""Ingests the publisher's demographics as Parquet, when they were provided."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

DEMOGRAPHICS = ROOT + "/input/demographics"


def main() -> None:
    vx.load_config(ROOT + "/input/config.json")
    # An optional dataset that was not provided leaves the output empty.
    if not os.path.exists(DEMOGRAPHICS) or os.path.getsize(DEMOGRAPHICS) == 0:
        return
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[DEMOGRAPHICS]) as ss:
        vx.ingest_demographics(ss=ss, paths=paths, csv_path=DEMOGRAPHICS)


if __name__ == "__main__":
    with catch_safe_error():
        main()
