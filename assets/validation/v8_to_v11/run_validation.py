"""Validation runner: hands the dataset, its configuration and the run flags
of /input/args.json to the validation package, which writes the validated
dataset, the types file and the report to /output."""

import json
import logging
import os
import tempfile

import vx_validation

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")

logging.getLogger("vx_validation").setLevel(logging.INFO)

with open(ROOT + "/input/args.json", encoding="utf-8") as f:
    args = json.load(f)
should_write_parquet = args["should_write_parquet"]
should_drop_invalid_rows = args["should_drop_invalid_rows"]
force_spark_validation = args["force_spark_validation"]

output_path = ROOT + "/output/dataset." + ("parquet" if should_write_parquet else "csv")

os.environ["VALIDATION_N_CONCURRENT_THREADS"] = "30"
os.environ["VALIDATION_DATA_CHANNEL_SIZE"] = "60"

with tempfile.TemporaryDirectory(dir=ROOT + "/scratch") as temp_dir:
    vx_validation.run(
        input_path=ROOT + "/input/input_data",
        config_path=ROOT + "/input/validation_config",
        types_path=ROOT + "/output/types",
        output_path=output_path,
        report_path=ROOT + "/output/validation-report.json",
        force_spark=force_spark_validation,
        drop_invalid_rows=should_drop_invalid_rows,
        temp_dir=temp_dir,
    )
