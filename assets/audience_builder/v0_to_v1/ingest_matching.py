"""Ingests the publisher's matching file as Parquet."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

MATCHING = ROOT + "/input/matching"


def main() -> None:
    vx.load_config(ROOT + "/input/config.json")
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[MATCHING]) as ss:
        vx.ingest_matching(ss=ss, paths=paths, csv_path=MATCHING)


if __name__ == "__main__":
    with catch_safe_error():
        main()
