"""Writes the model quality report of every model type and audience."""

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


with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.retrieve_model_quality_report(
        output_dir=ROOT + "/output",
        scored_users_dir=ROOT + "/input/score_users_for_model_evaluation")
