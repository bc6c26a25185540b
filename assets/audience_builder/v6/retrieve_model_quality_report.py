"""The model quality report of the evaluation."""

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


def main():
    vx.retrieve_model_quality_report(output_dir=ROOT + "/output",
                                     eval_dir=ROOT + "/input/score_users_for_model_evaluation")


if __name__ == "__main__":
    with catch_safe_error():
        main()
