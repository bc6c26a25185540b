"""Matches the advertiser's audiences with the publisher's users."""

import os
import sys
import tarfile

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
PACKAGE_DIR = ROOT + "/tmp/vx-media-dcr"

os.makedirs(PACKAGE_DIR, exist_ok=True)
with tarfile.open(ROOT + "/input/vx_media_dcr.tar.gz") as archive:
    archive.extractall(PACKAGE_DIR)
sys.path.append(PACKAGE_DIR)

import vx_media_dcr as vx  # noqa: E402
from quillmoor_util.error import catch_safe_error  # noqa: E402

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
