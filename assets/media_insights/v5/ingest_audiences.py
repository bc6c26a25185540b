"""Ingests the advertiser's validated audiences into /output."""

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

AUDIENCES_PATH = ROOT + "/input/audiences/dataset.parquet"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH])) as ss:
        vx.ingest_audiences(output_dir=ROOT + "/output", ss=ss, path=AUDIENCES_PATH,
                            temp_dir=ROOT + "/scratch")
