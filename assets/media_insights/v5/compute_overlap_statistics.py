"""Publishes the overlap statistics of overlap_basic as this computation's result."""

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


import shutil  # noqa: E402

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    shutil.copyfile(ROOT + "/input/overlap_basic/overlap.json", ROOT + "/output/overlap.json")
