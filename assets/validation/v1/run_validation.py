"""Validation runner: validates one tabular dataset with the validation
program of the container image (run with wasmtime, through the chunked driver
below), adds the check of the configured unique keys to the report, and
copies the dataset to the output, whatever the outcome.

Imported as a module (by the driver's helper steps) it only defines.
"""

import argparse
import csv
import json
import os
import shutil
import subprocess
import sys

import pandas as pd

os.environ["RUST_BACKTRACE"] = "1"

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
TMP_DIR = ROOT + "/tmp"
CHUNK_SIZE = 64 * 1024 * 1024

DRIVER_VALIDATOR_RUNTIME = "wasmtime"
DRIVER_INPUT_NUMBERED = False
DRIVER_PROCESSOR_DIVISOR = 2

# ---------------------------------------------------------------------------
# Chunked validation driver. run.sh validates an input below the chunk size
# with one run of the validation program; a larger input is cut into chunks
# of whole CSV records (quoted fields may hold line breaks, so a chunk never
# ends inside one), validated in parallel and merged in chunk order into one
# report. Table-wide rules (row counts) are judged once over the whole
# dataset, since each chunk is validated without them.
# ---------------------------------------------------------------------------

RUN_SH = r'''#!/usr/bin/env bash
set -euo pipefail
program="$1"
config="$2"
input="$3"
report="$4"
types="$5"
chunk_size="$6"
runner="$7"
tmp="${TZR_TEST_ROOT:-}/tmp"
cgroup="${TZR_TEST_ROOT:-}/sys/fs/cgroup"
runner_dir="$(dirname "$runner")"
runner_module="$(basename "$runner" .py)"

runner_call() {
  (cd "$runner_dir" && python3 -c 'import importlib, sys; getattr(importlib.import_module(sys.argv[1]), sys.argv[2])(*sys.argv[3:])' "$runner_module" "$@")
}

validate() {
  if [[ "$VALIDATOR_RUNTIME" == wasmtime ]]; then
    wasmtime --dir "$(dirname "$1")" --dir "$(dirname "$2")" --dir "$(dirname "$3")" \
      --dir "$(dirname "$4")" --dir "$(dirname "$5")" "$1" "$2" "$3" "$4" "$5"
  else
    "$1" "$2" "$3" "$4" "$5"
  fi
}

size="$(stat -c %s "$input")"
if (( size < chunk_size )); then
  if [[ "$INPUT_NUMBERED" == yes ]]; then
    plain="$input.temp"
    trap 'rm -f "$plain"' EXIT
    runner_call strip_numbers "$input" "$plain"
  else
    plain="$input"
  fi
  validate "$program" "$config" "$plain" "$report" "$types"
  exit 0
fi

if [[ -f "$cgroup/memory.max" ]]; then
  memory="$(cat "$cgroup/memory.max")"
elif [[ -f "$cgroup/memory/memory.limit_in_bytes" ]]; then
  memory="$(cat "$cgroup/memory/memory.limit_in_bytes")"
else
  echo "Cannot determine available memory"
  exit 1
fi
if ! [[ "$memory" =~ ^[0-9]+$ ]]; then
  echo "Memory limit is not a number: $memory"
  exit 1
fi

mib=$((1024 * 1024))
parallelism=$(( (memory - 64 * mib) / (128 * mib + chunk_size) ))
processors=$(( $(nproc) / PROCESSOR_DIVISOR - 1 ))
(( parallelism > processors )) && parallelism=$processors
(( parallelism > 12 )) && parallelism=12
# never fewer than one worker, or the first chunk would wait for ever
(( parallelism < 1 )) && parallelism=1
echo "Parallelism is $parallelism"

rm -f "$tmp/task" "$tmp/result" "$tmp/chunk_count" "$tmp"/finished_* \
  "$tmp/merge_low_watermark" "$tmp/merge_row_offset" "$tmp/merge_current" "$tmp/merge_types"
mkfifo "$tmp/task" "$tmp/result"
exec 3<>"$tmp/task" 4<>"$tmp/result"

chunk_config="$tmp/chunk_config.json"
runner_call write_chunk_config "$config" "$chunk_config"
for _ in $(seq 1 "$parallelism"); do
  echo "$program $chunk_config" >&3
done

merge_pid=""
stop_merge() {
  if [[ -n "$merge_pid" ]] && kill -0 "$merge_pid" 2>/dev/null; then
    kill "$merge_pid" 2>/dev/null || :
  fi
}
trap stop_merge EXIT
bash "$tmp/merge.sh" "$report" "$types" "$runner" "$config" &
merge_pid=$!

runner_call split_records "$input" "$chunk_size" "$tmp/filter.sh" "$INPUT_NUMBERED"

chunk_count=0
[[ -f "$tmp/chunk_count" ]] && chunk_count="$(cat "$tmp/chunk_count")"
echo "chunk_count $chunk_count" >&4
pid="$merge_pid"
merge_pid=""
wait "$pid"
'''

FILTER_SH = r'''#!/usr/bin/env bash
# One chunk: its records arrive on standard input (without line numbers) and
# its number of records as the first argument.
set -euo pipefail
rows="$1"
tmp="${TZR_TEST_ROOT:-}/tmp"

validate() {
  if [[ "$VALIDATOR_RUNTIME" == wasmtime ]]; then
    wasmtime --dir "$(dirname "$1")" --dir "$(dirname "$2")" --dir "$(dirname "$3")" \
      --dir "$(dirname "$4")" --dir "$(dirname "$5")" "$1" "$2" "$3" "$4" "$5"
  else
    "$1" "$2" "$3" "$4" "$5"
  fi
}

read -r token <&3
if [[ "$token" == error ]]; then
  exit 1
fi
program="${token%% *}"
config="${token#* }"

chunk=1
if [[ -f "$tmp/chunk_count" ]]; then
  chunk=$(( $(cat "$tmp/chunk_count") + 1 ))
fi
printf '%s' "$chunk" > "$tmp/chunk_count"

chunk_input="$tmp/input_$chunk.csv"
chunk_report="$tmp/output_$chunk.json"
chunk_types="$tmp/types_$chunk"
chunk_rows="$tmp/row_count_$chunk"
cat > "$chunk_input"

(
  if validate "$program" "$config" "$chunk_input" "$chunk_report" "$chunk_types" &&
     echo "$rows" > "$chunk_rows" &&
     echo "result $chunk_report $chunk_types $chunk_rows" >&4 &&
     echo "$token" >&3; then
    :
  else
    echo error >&4
    echo error >&3
  fi
  rm -f "$chunk_input"
) < /dev/null &
'''

MERGE_SH = r'''#!/usr/bin/env bash
set -euo pipefail
report="$1"
types="$2"
runner="$3"
config="$4"
tmp="${TZR_TEST_ROOT:-}/tmp"
runner_dir="$(dirname "$runner")"
runner_module="$(basename "$runner" .py)"

runner_call() {
  (cd "$runner_dir" && python3 -c 'import importlib, sys; getattr(importlib.import_module(sys.argv[1]), sys.argv[2])(*sys.argv[3:])' "$runner_module" "$@")
}

received=0
expected=""
while [[ -z "$expected" ]] || (( received < expected )); do
  read -r kind rest <&4
  case "$kind" in
    chunk_count)
      expected="$rest"
      ;;
    error)
      echo "Error during validation"
      exit 1
      ;;
    result)
      received=$((received + 1))
      name="$(basename "${rest%% *}" .json)"
      : > "$tmp/finished_${name#output_}"
      if (( received % 64 == 0 )); then
        echo "Merge high=$received"
        runner_call merge_result "$received"
      fi
      ;;
  esac
done
runner_call merge_result "$received"
runner_call judge_table_rules "$config"
mv "$tmp/merge_current" "$report"
if [[ -f "$tmp/merge_types" ]]; then
  mv "$tmp/merge_types" "$types"
fi
'''

MAX_MERGED_ERRORS = 499


def write_driver_scripts():
    settings = ("VALIDATOR_RUNTIME={}\nINPUT_NUMBERED={}\nPROCESSOR_DIVISOR={}\n".format(
        DRIVER_VALIDATOR_RUNTIME, "yes" if DRIVER_INPUT_NUMBERED else "no",
        DRIVER_PROCESSOR_DIVISOR))
    for name, text in (("run.sh", RUN_SH), ("filter.sh", FILTER_SH), ("merge.sh", MERGE_SH)):
        shebang, body = text.split("\n", 1)
        with open(os.path.join(TMP_DIR, name), "w", encoding="utf-8") as f:
            f.write(shebang + "\n" + settings + body)


def _quote_open_after(line, in_quotes):
    """Whether a quoted field is still open at the end of this line (bytes).
    A double quote opens a quoted field only at the start of a field; inside
    one, two double quotes stand for one."""
    if b'"' not in line:
        return in_quotes
    n = len(line)
    i = 0
    state = "quoted" if in_quotes else "start"
    while i < n:
        if state == "quoted":
            j = line.find(b'"', i)
            if j < 0:
                return True
            if j + 1 < n and line[j + 1:j + 2] == b'"':
                i = j + 2
            else:
                state = "field"
                i = j + 1
        elif state == "start":
            if line[i:i + 1] == b'"':
                state = "quoted"
                i += 1
            else:
                state = "field"
        else:
            j = line.find(b",", i)
            if j < 0:
                return False
            state = "start"
            i = j + 1
    return state == "quoted"


def iter_records(stream):
    """Yields the lines (bytes, line breaks kept) of each CSV record."""
    record = []
    in_quotes = False
    for line in stream:
        record.append(line)
        in_quotes = _quote_open_after(line, in_quotes)
        if not in_quotes:
            yield record
            record = []
    if record:
        yield record


def _is_blank(record):
    return len(record) == 1 and record[0].strip(b"\r\n") == b""


def number_records(source_path, numbered_path):
    """The numbered copy: every record but a blank line gets its number,
    counted from 0, and a comma in front of its first line."""
    number = 0
    with open(source_path, "rb") as source, open(numbered_path, "wb") as out:
        for record in iter_records(source):
            if not _is_blank(record):
                out.write(b"%d," % number)
                number += 1
            out.writelines(record)


def _strip_record(record):
    if _is_blank(record):
        return record
    first = record[0]
    return [first[first.index(b",") + 1:]] + record[1:]


def strip_numbers(numbered_path, plain_path):
    with open(numbered_path, "rb") as source, open(plain_path, "wb") as out:
        for record in iter_records(source):
            out.writelines(_strip_record(record))


def split_records(input_path, chunk_size, filter_script, numbered):
    """Cuts the input into chunks of whole records of at most chunk_size
    bytes (a single longer record makes a chunk of its own) and runs the
    filter script once per chunk, in order, with the chunk on its standard
    input; stops at the first chunk the filter script refuses."""
    chunk_size = int(chunk_size)
    numbered = numbered == "yes"
    piece = []
    piece_size = 0
    piece_rows = 0

    def hand_over():
        # the filter script uses the queues that run.sh opened as fds 3 and 4
        process = subprocess.Popen(["bash", filter_script, str(piece_rows)],
                                   stdin=subprocess.PIPE, close_fds=False)
        try:
            for line in piece:
                process.stdin.write(line)
        except BrokenPipeError:
            pass
        finally:
            try:
                process.stdin.close()
            except BrokenPipeError:
                pass
        if process.wait() != 0:
            sys.exit(1)

    with open(input_path, "rb") as source:
        for record in iter_records(source):
            if numbered:
                record = _strip_record(record)
            size = sum(len(line) for line in record)
            if piece and piece_size + size > chunk_size:
                hand_over()
                piece, piece_size, piece_rows = [], 0, 0
            piece.extend(record)
            piece_size += size
            piece_rows += 0 if _is_blank(record) else 1
    if piece:
        hand_over()


def write_chunk_config(config_path, chunk_config_path):
    """The configuration each chunk is validated with: without the table
    rules, which only the whole dataset can be judged by."""
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    config["config"].pop("table", None)
    with open(chunk_config_path, "w", encoding="utf-8") as f:
        json.dump(config, f, separators=(",", ":"))


def empty_report():
    return {"version": "v0", "report": {
        "columns": [],
        "schema": {"recordedErrors": [], "numErrorsTotal": 0},
        "table": {"recordedErrors": [], "numErrorsTotal": 0},
        "outcome": "PASSED",
        "numInvalidRowsTotal": 0,
    }}


def merge_single(current, chunk, offset):
    merged = current["report"]
    report = chunk["report"]
    recorded = sum(len(entry["recordedErrors"]) for entry in merged["columns"])
    for column in report["columns"]:
        entry = next((e for e in merged["columns"] if e["column"] == column["column"]), None)
        if entry is None:
            entry = {"column": column["column"], "recordedErrors": [], "numErrorsTotal": 0}
            merged["columns"].append(entry)
        entry["numErrorsTotal"] += column["numErrorsTotal"]
        taken = column["recordedErrors"][:max(0, MAX_MERGED_ERRORS - recorded)]
        for error in taken:
            error["location"]["row"] += offset
        entry["recordedErrors"].extend(taken)
        recorded += len(taken)

    schema = merged["schema"]
    taken = report["schema"]["recordedErrors"][
        :max(0, MAX_MERGED_ERRORS - len(schema["recordedErrors"]))]
    for error in taken:
        error["row"] += offset
    schema["recordedErrors"].extend(taken)
    schema["numErrorsTotal"] += report["schema"]["numErrorsTotal"]

    table = merged["table"]
    taken = report["table"]["recordedErrors"][
        :max(0, MAX_MERGED_ERRORS - len(table["recordedErrors"]))]
    table["recordedErrors"].extend(taken)
    table["numErrorsTotal"] += report["table"]["numErrorsTotal"]

    both_passed = merged["outcome"] == "PASSED" and report["outcome"] == "PASSED"
    merged["outcome"] = "PASSED" if both_passed else "FAILED"
    merged["numInvalidRowsTotal"] += report["numInvalidRowsTotal"]
    return current


def _read_state(name, default):
    path = os.path.join(TMP_DIR, name)
    if not os.path.exists(path):
        return default
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def _write_state(name, value):
    with open(os.path.join(TMP_DIR, name), "w", encoding="utf-8") as f:
        json.dump(value, f)


def merge_result(high_watermark):
    """Merges the finished chunks after the last merged one, strictly in
    chunk order, up to the given number of results received."""
    high_watermark = int(high_watermark)
    low = _read_state("merge_low_watermark", 0)
    offset = _read_state("merge_row_offset", 0)
    current = _read_state("merge_current", None) or empty_report()
    chunk = low + 1
    while chunk <= high_watermark:
        finished = os.path.join(TMP_DIR, "finished_{}".format(chunk))
        if not os.path.exists(finished):
            break
        report_path = os.path.join(TMP_DIR, "output_{}.json".format(chunk))
        rows_path = os.path.join(TMP_DIR, "row_count_{}".format(chunk))
        types_path = os.path.join(TMP_DIR, "types_{}".format(chunk))
        with open(report_path, encoding="utf-8") as f:
            report = json.load(f)
        os.remove(report_path)
        with open(rows_path, encoding="utf-8") as f:
            rows = int(f.read().strip())
        os.remove(rows_path)
        merge_single(current, report, offset)
        if os.path.exists(types_path):
            shutil.copyfile(types_path, os.path.join(TMP_DIR, "merge_types"))
            os.remove(types_path)
        offset += rows
        os.remove(finished)
        chunk += 1
    _write_state("merge_low_watermark", chunk - 1)
    _write_state("merge_row_offset", offset)
    _write_state("merge_current", current)


def judge_table_rules(config_path):
    """Applies the table rules (allowEmpty, numRows) to the merged report,
    over the number of records of the whole dataset."""
    with open(config_path, encoding="utf-8") as f:
        rules = json.load(f)["config"].get("table") or {}
    rows = _read_state("merge_row_offset", 0)
    current = _read_state("merge_current", None) or empty_report()
    errors = []
    if rows == 0 and rules.get("allowEmpty") is False:
        errors.append({"code": "EMPTY_FILE", "message": "File contained no records"})
    bounds = rules.get("numRows") or {}
    at_least = bounds.get("atLeast")
    at_most = bounds.get("atMost")
    if (at_least is not None and rows < at_least) or (at_most is not None and rows > at_most):
        errors.append({"code": "INVALID_NUMBER_OF_ROWS",
                       "message": "File does not have the correct number of rows"})
    table = current["report"]["table"]
    for error in errors:
        if len(table["recordedErrors"]) < MAX_MERGED_ERRORS:
            table["recordedErrors"].append(error)
        table["numErrorsTotal"] += 1
        current["report"]["outcome"] = "FAILED"
    _write_state("merge_current", current)

# --------------------------- end of the driver -----------------------------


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
    parser = argparse.ArgumentParser(prog="Validation", description="Validation of input data using WASM-based validation logic")
    parser.add_argument("-i", "--input", help="Path to the data to be validated")
    parser.add_argument("-c", "--config", help="Path to the validation config in JSON format")
    parser.add_argument("-w", "--wasm", dest="program", help="Path to the validation program in WASM format")
    parser.add_argument("-o", "--output", help="Path to where the validated results should be stored")
    parser.add_argument("-r", "--report", help="Path to where the final report should be stored")
    parser.add_argument("-t", "--types", help="Path to where the types info file should be stored")
    return parser.parse_args()


def main():
    args = parse_args()
    write_driver_scripts()
    status = subprocess.call(["bash", os.path.join(TMP_DIR, "run.sh"), args.program, args.config,
                              args.input, args.report, args.types, str(CHUNK_SIZE),
                              os.path.abspath(__file__)])
    if status != 0:
        raise Exception("WASM validation error")
    add_uniqueness_to_report(args.input, args.config, args.report)
    shutil.copyfile(args.input, args.output)


if __name__ == "__main__":
    main()
