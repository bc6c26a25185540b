"""The segments and demographic values that audiences can be built from."""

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

SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"


def main():
    files = [p for p in (SEGMENTS, DEMOGRAPHICS) if os.path.exists(p)]
    with vx.spark_session(input_files=files) as ss:
        vx.get_data_attributes(ss=ss, demographics_path=DEMOGRAPHICS, segments_path=SEGMENTS,
                               output_dir=ROOT + "/output")


if __name__ == "__main__":
    with catch_safe_error():
        main()
