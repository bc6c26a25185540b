"""Matches the advertiser's audiences with the publisher's users."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

AUDIENCES = ROOT + "/input/ingest_audiences/audiences.parquet"
MATCHING = ROOT + "/input/ingest_matching/matching.parquet"


def main() -> None:
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[AUDIENCES, MATCHING]) as ss:
        vx.overlap_basic(ss=ss, paths=paths, audiences_path=AUDIENCES, matching_path=MATCHING,
                         add_noise=True)


if __name__ == "__main__":
    with catch_safe_error():
        main()
