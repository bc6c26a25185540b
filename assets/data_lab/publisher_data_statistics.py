"""Computes the statistics of the data lab's validated datasets with the
script package (labs of compute v3 on).

The build writes a copy per lab version with its GENERATION line set: labs
of v3 and v4 open the Spark session with the input files; later ones hand it
the settings the package computes from them."""

import json
import os
import sys
import tarfile

GENERATION = 5

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
PACKAGE_DIR = ROOT + "/tmp/vx-media-dcr"

os.makedirs(PACKAGE_DIR, exist_ok=True)
with tarfile.open(ROOT + "/input/vx_media_dcr.tar.gz") as archive:
    # The archive is our own, yet the data filter is the safe way to unpack
    # any archive: nothing lands outside the folder, no device files, no
    # links that point out of it. A Python without it unpacks as before.
    if hasattr(tarfile, "data_filter"):
        archive.extractall(PACKAGE_DIR, filter="data")
    else:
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
    if GENERATION >= 5:
        session_settings = {"config": utils.get_spark_config(input_files)}
    else:
        session_settings = {"input_files": input_files}
    with spark_session(ROOT + "/scratch", name="DataLab", **session_settings) as ss:
        statistics = data_lab.compute_statistics(ss, config, output_dir=ROOT + "/output")
    with open(os.environ.get("PDS_RESULT_PATH", ROOT + "/output/statistics.json"), "w",
              encoding="utf-8") as f:
        json.dump(statistics, f)
