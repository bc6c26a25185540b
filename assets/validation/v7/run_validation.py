"""Validation runner: validates one tabular dataset with the validation
program of the container image (through the chunked driver below), checks
the configured unique keys over the whole dataset, and writes the validated
dataset (CSV or Parquet), the report and the types file.

Imported as a module (by the driver's helper steps) it only defines.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

os.environ["RUST_BACKTRACE"] = "1"

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
TMP_DIR = ROOT + "/tmp"
SCRATCH_DIR = ROOT + "/scratch"
CGROUP_DIR = ROOT + "/sys/fs/cgroup"
NUMBERED_COPY_PATH = SCRATCH_DIR + "/dataset.csv"
SPARK_OUTPUT_PATH = SCRATCH_DIR + "/temp-dataset-out.parquet"

NUM_ERRORS_RECORD_BY_KEY_TUPLE = 10
ROW_NUM_COLUMN = "row_nr"
DEFAULT_USE_SPARK_FILE_SIZE_THRESHOLD_BYTES = 5 * 10**9
CHUNK_SIZE = 64 * 1024 * 1024
GIB = 1024 * 1024 * 1024
MIB = 1024 * 1024

DRIVER_VALIDATOR_RUNTIME = "native"
DRIVER_INPUT_NUMBERED = True
DRIVER_PROCESSOR_DIVISOR = 1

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


class ValidationError(Exception):
    pass


def parse_args(argv=None):
    parser = argparse.ArgumentParser(prog="Validation", description="Validation of input data")
    parser.add_argument("-i", "--input", help="Path to the data to be validated")
    parser.add_argument("-c", "--config", help="Path to the validation config in JSON format")
    parser.add_argument("-b", "--bin", help="Path to the validation program")
    parser.add_argument("-o", "--output", help="Path to where the validated results should be stored")
    parser.add_argument("-r", "--report", help="Path to where the final report should be stored")
    parser.add_argument("-t", "--types", help="Path to where the types info file should be stored")
    parser.add_argument("--force-spark", dest="force_spark", action="store_true",
                        help="Whether to force the validation to use spark (e.g. for testing)")
    parser.add_argument("--spark-threshold-bytes", dest="spark_threshold_bytes", type=int,
                        default=DEFAULT_USE_SPARK_FILE_SIZE_THRESHOLD_BYTES,
                        help="Input files bigger than the given threshold are processed using pyspark.")
    return parser.parse_args(argv)


def log(text):
    print(text, flush=True)


def minutes_since(start):
    return "{:.2f}".format((time.time() - start) / 60)


# Dataset schema -----------------------------------------------------------

def dataset_fields(config):
    """(name, kind, nullable) per configured column. Integer and float
    columns are kept at 64 bits so that no validated value is narrowed."""
    fields = []
    for index, column in enumerate(config["columns"]):
        name = column.get("name") or "c{}".format(index)
        kind = {"INTEGER": "int64", "FLOAT": "float64"}.get(column.get("formatType"), "string")
        fields.append((name, kind, column.get("allowNull", True)))
    return fields


def arrow_schema(fields):
    import pyarrow as pa
    types = {"int64": pa.int64(), "float64": pa.float64(), "string": pa.string()}
    return pa.schema([pa.field(name, types[kind], nullable=nullable)
                      for name, kind, nullable in fields])


def spark_schema(fields, with_row_numbers):
    from pyspark.sql.types import DoubleType, LongType, StringType, StructField, StructType
    types = {"int64": LongType(), "float64": DoubleType(), "string": StringType()}
    columns = [StructField(name, types[kind], nullable) for name, kind, nullable in fields]
    if with_row_numbers:
        columns.insert(0, StructField(ROW_NUM_COLUMN, LongType(), False))
    return StructType(columns)


# Spark --------------------------------------------------------------------

def available_memory():
    for path in (CGROUP_DIR + "/memory.max", CGROUP_DIR + "/memory/memory.limit_in_bytes"):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                text = f.read().strip()
            if text == "max":
                import psutil
                return psutil.virtual_memory().available
            return int(text)
    log("Unable to determine available memory from cgroup, assuming 4G")
    return 4 * GIB


def spark_settings(file_size):
    spark_memory = available_memory() - 2 * 512 * MIB
    driver_memory = spark_memory // 4096 * 4096
    cpus = os.cpu_count() or 1
    if file_size == 0:
        partitions = 200
    else:
        largest = max(32 * MIB, int(0.5 * spark_memory / (3 * cpus)) // MIB * MIB)
        target = largest
        while file_size // target < 3 * cpus and target // 2 >= 32 * MIB:
            target //= 2
        log("File size: {}".format(file_size))
        log("Max target partition size: {}".format(largest))
        log("Target partition size: {}".format(target))
        partitions = -(-file_size // target)
    settings = [
        ("spark.sql.shuffle.partitions", str(partitions)),
        ("spark.default.parallelism", str(partitions)),
        ("spark.driver.cores", str(cpus)),
        ("spark.driver.memory", str(driver_memory)),
    ]
    log("Spark settings:")
    for key, value in settings:
        log("{}: {}".format(key, value))
    return settings


def read_with_spark(spark, fields):
    # multiLine: quoted fields may hold line breaks; records are numbered
    # on their first line only.
    return spark.read.csv(NUMBERED_COPY_PATH, schema=spark_schema(fields, True), header=False,
                          multiLine=True, escape='"')


def find_duplicates_spark(frame, fields, unique_keys):
    from pyspark.sql import Window
    from pyspark.sql import functions as F

    total = 0
    records = []
    for key in unique_keys:
        columns = key["columns"]
        names = [fields[index][0] for index in columns]
        window = Window.partitionBy(*[frame[name] for name in names])
        counted = frame.withColumn("__key_count", F.count(F.lit(1)).over(window))
        duplicates = counted.filter(F.col("__key_count") > 1)
        total += duplicates.count()
        first = (duplicates.select(ROW_NUM_COLUMN).orderBy(ROW_NUM_COLUMN)
                 .limit(NUM_ERRORS_RECORD_BY_KEY_TUPLE).collect())
        records.extend(duplicate_record(row[ROW_NUM_COLUMN], columns) for row in first)
    return total, records


def write_parquet_spark(frame, output):
    data = frame.drop(ROW_NUM_COLUMN)
    shutil.rmtree(SPARK_OUTPUT_PATH, ignore_errors=True)
    data.write.parquet(SPARK_OUTPUT_PATH)
    shutil.copytree(SPARK_OUTPUT_PATH, output, dirs_exist_ok=True)


# pandas -------------------------------------------------------------------

def read_with_pandas():
    import pandas as pd
    import pyarrow as pa

    frame = pd.read_csv(NUMBERED_COPY_PATH, header=None, dtype=pd.ArrowDtype(pa.string()),
                        keep_default_na=False, na_values=[""])
    frame = frame.iloc[:, 1:]
    frame.columns = range(frame.shape[1])
    return frame.reset_index(drop=True)


def find_duplicates_pandas(frame, unique_keys):
    total = 0
    records = []
    for key in unique_keys:
        columns = key["columns"]
        marked = frame.duplicated(subset=list(columns), keep=False).to_numpy()
        rows = marked.nonzero()[0]
        total += len(rows)
        records.extend(duplicate_record(int(row), columns)
                       for row in rows[:NUM_ERRORS_RECORD_BY_KEY_TUPLE])
    return total, records


def write_parquet_pandas(frame, fields, output):
    import pyarrow as pa
    import pyarrow.parquet as pq

    schema = arrow_schema(fields)
    arrays = [pa.array(frame[column].astype(object).where(frame[column].notna(), None),
                       type=pa.string()).cast(field.type)
              for column, field in zip(frame.columns, schema)]
    pq.write_table(pa.Table.from_arrays(arrays, schema=schema), output)


def write_empty_parquet(fields, output):
    import pyarrow.parquet as pq
    pq.write_table(arrow_schema(fields).empty_table(), output)


# Report -------------------------------------------------------------------

def duplicate_record(row, columns):
    return {"code": "DUPLICATE_KEY", "location": {"row": int(row), "columns": columns}}


def update_report_with_duplication_check_result(report_path, total, records):
    with open(report_path, encoding="utf-8") as f:
        report = json.load(f)
    report["report"]["uniqueness"] = {"recordedErrors": records, "numErrorsTotal": total}
    if total > 0:
        report["report"]["outcome"] = "FAILED"
    with open(report_path, "w", encoding="utf-8") as f:
        json.dump(report, f, indent=2)


def report_failed(report_path):
    with open(report_path, encoding="utf-8") as f:
        return json.load(f)["report"]["outcome"] == "FAILED"


# Main flow ----------------------------------------------------------------

def write_csv(output):
    try:
        strip_numbers(NUMBERED_COPY_PATH, output)
    except OSError:
        raise ValidationError("Failed to remove line numbers")


def run_pipeline(args):
    start = time.time()
    status = subprocess.call(["bash", os.path.join(TMP_DIR, "run.sh"), args.bin, args.config,
                              NUMBERED_COPY_PATH, args.report, args.types, str(CHUNK_SIZE),
                              os.path.abspath(__file__)])
    log("Validation pipeline took {} min".format(minutes_since(start)))
    if status != 0:
        raise ValidationError("Validation command error")


def main(argv=None):
    args = parse_args(argv)
    write_driver_scripts()
    if not os.path.exists(args.input):
        raise ValidationError("Input file does not exist")
    size = os.path.getsize(args.input)
    use_spark = args.force_spark or size > args.spark_threshold_bytes

    start = time.time()
    try:
        number_records(args.input, NUMBERED_COPY_PATH)
    except OSError:
        raise ValidationError("Failed to add line numbers")
    log("Initial copy took {} min".format(minutes_since(start)))

    try:
        run_pipeline(args)
        write_parquet = args.output.endswith(".parquet")
        with open(args.config, encoding="utf-8") as f:
            config = json.load(f)["config"]
        table = config.get("table") or {}
        unique_keys = table["uniqueness"]["uniqueKeys"] if "uniqueness" in table else []
        fields = dataset_fields(config)

        if size == 0:
            # a dry run still needs an (empty) dataset for the computations downstream
            if write_parquet:
                write_empty_parquet(fields, args.output)
            else:
                write_csv(args.output)
            return 0

        if report_failed(args.report):
            return 0

        log("Get optimal spark settings")
        settings = spark_settings(os.path.getsize(NUMBERED_COPY_PATH))

        start = time.time()
        if use_spark and (unique_keys or write_parquet):
            from quillmoor_util.spark import spark_session

            with spark_session(SCRATCH_DIR, name="Validation", config=settings) as spark:
                frame = read_with_spark(spark, fields)
                if unique_keys:
                    total, records = find_duplicates_spark(frame, fields, unique_keys)
                    log("Finding duplicates took {} min".format(minutes_since(start)))
                    update_report_with_duplication_check_result(args.report, total, records)
                if write_parquet:
                    write_parquet_spark(frame, args.output)
                else:
                    write_csv(args.output)
        elif unique_keys or write_parquet:
            frame = read_with_pandas()
            if unique_keys:
                total, records = find_duplicates_pandas(frame, unique_keys)
                log("Finding duplicates took {} min".format(minutes_since(start)))
                update_report_with_duplication_check_result(args.report, total, records)
            if write_parquet:
                write_parquet_pandas(frame, fields, args.output)
            else:
                write_csv(args.output)
        else:
            write_csv(args.output)
        log("Writing out file took {} min".format(minutes_since(start)))
        return 0
    finally:
        if os.path.exists(NUMBERED_COPY_PATH):
            os.remove(NUMBERED_COPY_PATH)


if __name__ == "__main__":
    sys.exit(main())
