"""Test double of the validation package that generations 8 to 11 install
in their environment. `run` records how it was called (keyword arguments,
the two tuning variables, the logger level, whether the temporary directory
existed) in the file named by VX_VALIDATION_CALL_LOG, then writes a passing
report, a types file and a copy of the input at the given paths. With
VX_VALIDATION_FAIL set it raises instead."""

import json
import logging
import os
import shutil


def run(*, input_path, config_path, types_path, output_path, report_path,
        force_spark, drop_invalid_rows, temp_dir):
    call = {
        "input_path": input_path, "config_path": config_path, "types_path": types_path,
        "output_path": output_path, "report_path": report_path, "force_spark": force_spark,
        "drop_invalid_rows": drop_invalid_rows, "temp_dir": temp_dir,
        "temp_dir_exists": os.path.isdir(temp_dir),
        "VALIDATION_N_CONCURRENT_THREADS": os.environ.get("VALIDATION_N_CONCURRENT_THREADS"),
        "VALIDATION_DATA_CHANNEL_SIZE": os.environ.get("VALIDATION_DATA_CHANNEL_SIZE"),
        "logger_level": logging.getLogger("vx_validation").level,
    }
    log = os.environ.get("VX_VALIDATION_CALL_LOG")
    if log:
        with open(log, "w", encoding="utf-8") as f:
            json.dump(call, f)
    if os.environ.get("VX_VALIDATION_FAIL"):
        raise RuntimeError("validation package failure")
    with open(config_path, encoding="utf-8") as f:
        json.load(f)
    shutil.copyfile(input_path, output_path)
    with open(types_path, "w", encoding="utf-8") as f:
        json.dump({"columns": []}, f)
    with open(report_path, "w", encoding="utf-8") as f:
        json.dump({"version": "v0", "report": {"outcome": "PASSED"}}, f)
