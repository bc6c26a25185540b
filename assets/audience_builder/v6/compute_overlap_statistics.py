"""The size of every advertiser audience and of its overlap with the publisher."""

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
    config = vx.load_config(ROOT + "/input/config.json")
    vx.overlap_statistics(
        output_dir=ROOT + "/output",
        overlap_dir=ROOT + "/input/compute_overlap",
        hide_absolute_values_from_insights=config.enable_hide_absolute_audience_sizes,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
