"""Computes the statistics of the data lab's validated datasets with the
script package (labs of compute v3 on).

The build writes a copy per lab version with its GENERATION line set, and
the run scripts' frame (the package's unpacking) in place of the frame
import line: labs of v3 and v4 open the Spark session with the input files;
later ones hand it the settings the package computes from them."""

import json
import os
from typing import Any, Dict

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from quillmoor_util.spark import spark_session

GENERATION = 5

with catch_safe_error():
    from vx_media_dcr import data_lab
    from vx_media_dcr.common.paths import NodePaths
    from vx_media_dcr.spark import utils

    config = data_lab.Config.load(os.environ.get("PDS_CONFIG_PATH", ROOT + "/input/datalab_config.json"))
    input_files = config.input_paths()
    session_settings: Dict[str, Any]
    if GENERATION >= 5:
        session_settings = {"config": utils.get_spark_config(input_files)}
    else:
        session_settings = {"input_files": input_files}
    with spark_session(ROOT + "/scratch", name="DataLab", **session_settings) as ss:
        statistics = data_lab.compute_statistics(ss, config, NodePaths.under(ROOT))
    with open(os.environ.get("PDS_RESULT_PATH", ROOT + "/output/statistics.json"), "w",
              encoding="utf-8") as f:
        json.dump(statistics, f)
