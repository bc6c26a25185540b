"""Ingests the publisher's segments file, when it was provided, into /output."""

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
from quillmoor_util.spark import spark_session  # noqa: E402

CSV_PATH = ROOT + "/input/segments"

# Without the optional dataset the output stays empty.
if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
    with catch_safe_error():
        vx.load_config(ROOT + "/input/lm_dcr_config.json")
        with spark_session(ROOT + "/scratch", name="MDCR",
                           config=vx.utils.get_spark_config([CSV_PATH])) as ss:
            vx.ingest_segments(output_dir=ROOT + "/output", ss=ss, csv_path=CSV_PATH,
                  temp_dir=ROOT + "/scratch")
