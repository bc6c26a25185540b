"""The size of every audience at every reach level."""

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

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.compute_audience_sizes(scored_users_dir=ROOT + "/input/score_users",
                                  output_dir=ROOT + "/output")
