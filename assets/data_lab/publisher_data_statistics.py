"""Computes the statistics of the data lab's validated datasets."""

import json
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

from quillmoor_util.error import catch_safe_error  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402

with catch_safe_error():
    import vx_media_dcr  # noqa: F401
    from vx_media_dcr import data_lab
    from vx_media_dcr.spark import utils

    config = data_lab.Config.load(os.environ.get("PDS_CONFIG_PATH", ROOT + "/input/datalab_config.json"))
    input_files = config.input_paths()
    with spark_session(ROOT + "/scratch", name="DataLab",
                       config=utils.get_spark_config(input_files)) as ss:
        statistics = data_lab.compute_statistics(ss, config, output_dir=ROOT + "/output")
    with open(os.environ.get("PDS_RESULT_PATH", ROOT + "/output/statistics.json"), "w",
              encoding="utf-8") as f:
        json.dump(statistics, f)
