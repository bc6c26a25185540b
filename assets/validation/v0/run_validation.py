"""Validation runner: runs the WebAssembly validation program over the
dataset with wasmtime, adds the check of the configured unique keys to its
report, and copies the dataset to the output, whatever the outcome."""

import argparse
import csv
import json
import os
import shutil
import subprocess

import pandas as pd

os.environ["RUST_BACKTRACE"] = "1"

NUM_ERRORS_RECORD_BY_KEY_TUPLE = 10


def find_duplicates(input_path, unique_keys):
    """Rows whose key values repeat those of an earlier row (the first
    occurrence is not counted), per unique key; values compare as pandas
    reads them and two empty cells are equal."""
    # Read every row to the widest row's width, so that rows of the wrong
    # width (already reported by the validator) do not stop the check.
    with open(input_path, newline="", encoding="utf-8") as f:
        width = max((len(row) for row in csv.reader(f)), default=0)
    frame = pd.read_csv(input_path, header=None, names=list(range(width)))
    total = 0
    records = []
    for key in unique_keys:
        columns = key["columns"]
        marked = frame.duplicated(subset=list(columns), keep="first").to_numpy()
        rows = marked.nonzero()[0]
        total += len(rows)
        records.extend({"code": "DUPLICATE_KEY", "location": {"row": int(row), "columns": columns}}
                       for row in rows[:NUM_ERRORS_RECORD_BY_KEY_TUPLE])
    return total, records


def add_uniqueness_to_report(input_path, config_path, report_path):
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)["config"]
    table = config.get("table") or {}
    if "uniqueness" not in table:
        return
    unique_keys = table["uniqueness"]["uniqueKeys"]
    # An empty input has no rows to compare (and pandas cannot read it).
    if not unique_keys or not os.path.exists(input_path) or os.path.getsize(input_path) == 0:
        return
    total, records = find_duplicates(input_path, unique_keys)
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    report["report"]["uniqueness"] = {"recordedErrors": records, "numErrorsTotal": total}
    if total > 0:
        report["report"]["outcome"] = "FAILED"
    with open(report_path, "w", encoding="utf-8") as f:
        json.dump(report, f, indent=2)


def parse_args():
    parser = argparse.ArgumentParser(
        prog="Validation", description="Validation of input data using WASM-based validation logic")
    parser.add_argument("-i", "--input", help="Path to the data to be validated")
    parser.add_argument("-c", "--config", help="Path to the validation config in JSON format")
    parser.add_argument("-w", "--wasm", help="Path to the validation program in WASM format")
    parser.add_argument("-o", "--output", help="Path to where the validated results should be stored")
    parser.add_argument("-r", "--report", help="Path to where the final report should be stored")
    parser.add_argument("-t", "--types", help="Path to where the types info file should be stored")
    return parser.parse_args()


def main():
    args = parse_args()
    paths = [args.input, args.config, args.wasm, args.output, args.report, args.types]
    directories = list(dict.fromkeys(os.path.dirname(path) for path in paths))
    command = ["wasmtime"]
    for directory in directories:
        command += ["--dir", directory]
    command += [args.wasm, args.config, args.input, args.report, args.types]
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        raise Exception("WASM validation error: " + str(result.stderr))
    add_uniqueness_to_report(args.input, args.config, args.report)
    shutil.copyfile(args.input, args.output)


if __name__ == "__main__":
    main()
