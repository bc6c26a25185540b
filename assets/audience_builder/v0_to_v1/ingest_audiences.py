"""Ingests the advertiser's validated audiences as Parquet, with a report of
the rows read and dropped."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

AUDIENCES = ROOT + "/input/audiences/dataset.parquet"


def main() -> None:
    vx.load_config(ROOT + "/input/config.json")
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[AUDIENCES]) as ss:
        vx.ingest_audiences(ss=ss, paths=paths, path=AUDIENCES)


if __name__ == "__main__":
    with catch_safe_error():
        main()
