"""Matches the advertiser's audiences with the publisher's users."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402

AUDIENCES = ROOT + "/input/ingest_audiences/dataset.parquet"
MATCHING = ROOT + "/input/ingest_matching/dataset.parquet"


def main():
    with vx.spark_session(input_files=[AUDIENCES, MATCHING]) as ss:
        vx.overlap_basic(audiences_path=AUDIENCES, matching_path=MATCHING,
                         output_dir=ROOT + "/output", temp_dir=ROOT + "/scratch", add_noise=True,
                         ss=ss)


if __name__ == "__main__":
    with catch_safe_error():
        main()
