"""Matches the advertiser's audiences with the publisher's users and writes the
matched users and the (noisy, thresholded) overlap statistics."""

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


MIN_OVERLAP_SIZE_IN_STATISTICS = 150
AUDIENCES_PATH = ROOT + "/input/ingest_audiences/audiences.parquet"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH, MATCHING_PATH])) as ss:
        vx.overlap_basic(
            ss=ss,
            matching_path=MATCHING_PATH,
            audiences_path=AUDIENCES_PATH,
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            output_dir=ROOT + "/output",
            temp_dir=ROOT + "/scratch",
            add_noise=True,
            hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
        )
