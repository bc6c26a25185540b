"""Matches the advertiser's audiences with the publisher's users."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

AUDIENCES = ROOT + "/input/ingest_audiences/dataset.parquet"
MATCHING = ROOT + "/input/ingest_matching/dataset.parquet"


def main():
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[AUDIENCES, MATCHING]) as ss:
        vx.overlap_basic(ss=ss, paths=paths, audiences_path=AUDIENCES, matching_path=MATCHING,
                         add_noise=True)


if __name__ == "__main__":
    with catch_safe_error():
        main()
