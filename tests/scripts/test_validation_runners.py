"""The validation runners (run_validation.py) of generations 0 to 7, run for
real with the fake validator (native, or behind the fake wasmtime)."""

import importlib.util
import json
import os
import re
import subprocess
import sys

import pytest

from script_helpers import run, run_python
from validation_fixtures import (ID_NAME, VALIDATE, Paths, config, load_runner, read_log,
                                 runner, unique)

pytest.importorskip("pandas", reason="install tests/scripts_requirements.txt")

GIB = 1024 ** 3
MIB = 1024 ** 2

# CI installs pyspark: there a missing one is a failure, not a quiet skip.
_SPARK_MISSING = importlib.util.find_spec("pyspark") is None
if _SPARK_MISSING and os.environ.get("CI"):
    raise RuntimeError("pyspark is not installed (tests/scripts_requirements.txt lists it)")
needs_spark = pytest.mark.skipif(_SPARK_MISSING, reason="pyspark is not installed")


def run_runner(generation, paths, extra_args=(), program_option="--bin", program=VALIDATE,
               extra_env=None, tmp_path=None):
    env = dict(extra_env or {})
    if tmp_path is not None:
        env.setdefault("FAKE_VALIDATOR_LOG", str(tmp_path / "validator.log"))
        env.setdefault("FAKE_WASMTIME_LOG", str(tmp_path / "wasmtime.log"))
        env.setdefault("QUILLMOOR_SPARK_CALL_LOG", str(tmp_path / "spark.log"))
    return run_python(runner(generation), paths.root,
                      list(paths.args(program_option, program)) + list(extra_args),
                      extra_env=env, timeout=600)


# Generation 0: the WebAssembly validator shipped into the room ----------

def v0(paths, tmp_path, wasm_folder=None):
    wasm = (wasm_folder or paths.root / "input") / "validate_wasm"
    wasm.parent.mkdir(parents=True, exist_ok=True)
    wasm.write_text("(module)")
    return run_runner("v0", paths, program_option="--wasm", program=wasm, tmp_path=tmp_path)


def test_v0_adds_duplicate_rows_and_copies_the_data(root, tmp_path):
    paths = Paths(root)
    data = "1,a\n" + "1,b\n" * 25 + "2,c\n"
    paths.write(data, config(ID_NAME, unique([0])))
    result = v0(paths, tmp_path)
    assert result.returncode == 0, result.stderr
    text = paths.report.read_text()
    assert text.startswith('{\n  "version": "v0",\n  "report": {')
    report = json.loads(text)["report"]
    assert report["outcome"] == "FAILED"  # the validator passed the data
    assert list(report)[-1] == "uniqueness"
    assert report["uniqueness"]["numErrorsTotal"] == 25
    assert [e["location"] for e in report["uniqueness"]["recordedErrors"]] == [
        {"row": r, "columns": [0]} for r in range(1, 11)]
    assert all(e["code"] == "DUPLICATE_KEY" for e in report["uniqueness"]["recordedErrors"])
    assert paths.output.read_text() == data
    assert json.loads(paths.types.read_text())["columns"][0] == {"name": "id", "type": "int64"}


def test_v0_grants_each_folder_once(root, tmp_path):
    paths = Paths(root)
    paths.write("1,a\n", config(ID_NAME))
    result = v0(paths, tmp_path, wasm_folder=root / "bin")
    assert result.returncode == 0, result.stderr
    (call,) = read_log(tmp_path / "wasmtime.log")
    assert sorted(call["dirs"]) == sorted({str(root / "input"), str(root / "output"),
                                           str(root / "bin")})
    assert call["args"] == [str(root / "bin" / "validate_wasm"), str(paths.config),
                            str(paths.input), str(paths.report), str(paths.types)]


def test_v0_sums_key_tuples_and_keeps_their_order(root, tmp_path):
    paths = Paths(root)
    paths.write("1,a\n1,b\n2,a\n3,,\n4,\n", config(ID_NAME + [("x", "STRING", True)],
                                                 unique([0], [1], [0, 1])))
    result = v0(paths, tmp_path)
    assert result.returncode == 0, result.stderr
    uniqueness = paths.report_json()["report"]["uniqueness"]
    # key 0: row 1; key 1: row 2 ("a" again) and row 4 (empty, like row 3)
    assert [e["location"] for e in uniqueness["recordedErrors"]] == [
        {"row": 1, "columns": [0]}, {"row": 2, "columns": [1]}, {"row": 4, "columns": [1]}]
    assert uniqueness["numErrorsTotal"] == 3


@pytest.mark.parametrize("table", [None, {}, {"uniqueness": {"uniqueKeys": []}}])
def test_v0_leaves_the_report_alone_without_unique_keys(root, tmp_path, table):
    paths = Paths(root)
    paths.write("1,a\n1,b\n", config(ID_NAME, table))
    result = v0(paths, tmp_path)
    assert result.returncode == 0, result.stderr
    assert "uniqueness" not in paths.report_json()["report"]
    assert not paths.report.read_text().startswith("{\n")  # not rewritten


def test_v0_failing_data_is_no_failure_of_the_runner(root, tmp_path):
    paths = Paths(root)
    paths.write("1,a\nx,b\n", config(ID_NAME, unique([0])))
    result = v0(paths, tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["outcome"] == "FAILED"
    assert report["uniqueness"]["numErrorsTotal"] == 0
    assert paths.output.read_text() == "1,a\nx,b\n"


def test_v0_validator_failure(root, tmp_path):
    paths = Paths(root)
    paths.write("__validator_crash__\n", config(ID_NAME))
    result = v0(paths, tmp_path)
    assert result.returncode == 1
    assert "WASM validation error: b'Error: crash requested\\n'" in result.stderr
    assert not paths.output.exists()


# Generations 1 to 3: the validator of the image, through the driver -----

GEN_1_TO_3 = {
    "v1": ("--wasm", "WASM validation error"),
    "v2": ("--bin", "Validation command error"),
    "v3": ("--bin", "Validation command error"),
}


def v1_to_v3(generation, paths, tmp_path):
    option, _ = GEN_1_TO_3[generation]
    program = VALIDATE
    if generation == "v1":
        program = paths.root / "bin" / "validate.wasm"
        program.parent.mkdir(exist_ok=True)
        program.write_text("(module)")
    return run_runner(generation, paths, program_option=option, program=program,
                      tmp_path=tmp_path)


@pytest.mark.parametrize("generation", sorted(GEN_1_TO_3))
def test_v1_to_v3_validate_check_keys_and_copy(generation, root, tmp_path):
    paths = Paths(root)
    data = '1,"two\nlines"\n2,b\n2,c\n'
    paths.write(data, config(ID_NAME, unique([0])))
    result = v1_to_v3(generation, paths, tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["uniqueness"] == {"recordedErrors": [
        {"code": "DUPLICATE_KEY", "location": {"row": 2, "columns": [0]}}], "numErrorsTotal": 1}
    assert report["outcome"] == "FAILED"
    assert paths.output.read_text() == data
    assert (root / "tmp" / "run.sh").exists()
    assert len(read_log(tmp_path / "validator.log")) == 1
    assert len(read_log(tmp_path / "wasmtime.log")) == (generation == "v1")


@pytest.mark.parametrize("generation", sorted(GEN_1_TO_3))
def test_v1_to_v3_empty_input_is_no_failure(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("", config(ID_NAME, unique([0])))
    result = v1_to_v3(generation, paths, tmp_path)
    assert result.returncode == 0, result.stderr
    assert "uniqueness" not in paths.report_json()["report"]
    assert paths.output.read_text() == ""


@pytest.mark.parametrize("generation", sorted(GEN_1_TO_3))
def test_v1_to_v3_validator_failure(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("__validator_crash__\n", config(ID_NAME))
    result = v1_to_v3(generation, paths, tmp_path)
    assert result.returncode == 1
    assert GEN_1_TO_3[generation][1] in result.stderr
    assert not paths.output.exists()


WASM_OPTION = ("-w WASM, --wasm WASM", "Path to the validation program in WASM format")
BIN_OPTION = ("-b BIN, --bin BIN", "Path to the validation program")


@pytest.mark.parametrize("generation, description, option", [
    ("v0", "Validation of input data using WASM-based validation logic", WASM_OPTION),
    ("v1", "Validation of input data using WASM-based validation logic", WASM_OPTION),
    ("v2", "Validation of input data", BIN_OPTION),
    ("v3", "Validation of input data", BIN_OPTION),
])
def test_v0_to_v3_command_line(generation, description, option, root):
    # v1 keeps the command line of v0; v2 and v3 put --bin in place of --wasm
    result = run_python(runner(generation), root, ["--help"])
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    invocation, program_help = option
    assert lines[0].startswith("usage: Validation [-h] [-i INPUT] [-c CONFIG] [{}]".format(
        invocation.split(",")[0]))
    assert description in lines
    assert re.search(r"^  {}\s+{}$".format(re.escape(invocation), re.escape(program_help)),
                     result.stdout, re.M)
    for help_text in ("Path to the data to be validated",
                      "Path to the validation config in JSON format",
                      "Path to where the validated results should be stored",
                      "Path to where the final report should be stored",
                      "Path to where the types info file should be stored"):
        assert help_text in result.stdout


@pytest.mark.parametrize("generation", ["v0"] + sorted(GEN_1_TO_3))
def test_v0_to_v3_input_of_blank_lines_has_no_duplicates(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("\n\n", config(ID_NAME, unique([0])))
    result = v0(paths, tmp_path) if generation == "v0" else v1_to_v3(generation, paths, tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["uniqueness"] == {"recordedErrors": [], "numErrorsTotal": 0}
    assert report["outcome"] == "PASSED"
    assert paths.output.read_text() == "\n\n"


@pytest.mark.parametrize("generation", ["v0"] + sorted(GEN_1_TO_3))
def test_v0_to_v3_duplicate_check_reads_values_longer_than_the_csv_default(generation, root, tmp_path):
    paths = Paths(root)
    long_value = "x" * 131073
    data = f"1,{long_value}\n2,b\n1,{long_value}\n"
    paths.write(data, config(ID_NAME, unique([0, 1])))
    result = v0(paths, tmp_path) if generation == "v0" else v1_to_v3(generation, paths, tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["uniqueness"] == {"recordedErrors": [
        {"code": "DUPLICATE_KEY", "location": {"row": 2, "columns": [0, 1]}}], "numErrorsTotal": 1}
    assert paths.output.read_text() == data


def test_v2_chunks_an_input_of_64_mib(root, tmp_path):
    # 64 MiB exactly goes to the chunked driver: two chunks, the record that
    # crosses the 64 MiB mark (a quoted field with a line break) kept whole.
    paths = Paths(root)
    record = '{},"' + "x" * 1000 + '\n' + "y" * 1000 + '"\n'
    rows = []
    size = 0
    while size < 64 * MIB:
        line = record.format(len(rows))
        rows.append(line)
        size += len(line)
    data = "".join(rows)
    paths.write(data, config(ID_NAME, unique([0])))
    (root / "sys" / "fs" / "cgroup").mkdir(parents=True)
    (root / "sys" / "fs" / "cgroup" / "memory.max").write_text(str(8 * GIB))
    result = v1_to_v3("v2", paths, tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    calls = read_log(tmp_path / "validator.log")
    assert len(calls) == 2
    assert all(call["data"].endswith('"\n') for call in calls)
    report = paths.report_json()["report"]
    assert report["outcome"] == "PASSED"
    assert report["uniqueness"]["numErrorsTotal"] == 0
    assert paths.output.stat().st_size == len(data)


# Generations 4 to 7 ------------------------------------------------------

GEN_4_TO_7 = ["v4", "v5", "v6", "v7"]
GEN_5_TO_7 = ["v5", "v6", "v7"]


def test_v4_to_v7_csv_output_is_the_input(root, tmp_path):
    for generation in GEN_4_TO_7:
        paths = Paths(root)
        data = '7,"x\n\ny"\n\n8,"a ""b"""\n9,c'
        paths.write(data, config(ID_NAME))
        result = run_runner(generation, paths, tmp_path=tmp_path)
        assert result.returncode == 0, generation + result.stderr
        assert paths.output.read_text() == data, generation
        assert paths.report_json()["report"]["outcome"] == "PASSED"
        assert list((root / "scratch").iterdir()) == []  # the numbered copy is gone
        for line in ("Initial copy took ", "Validation pipeline took "):
            assert line in result.stdout
        # v4's flow ends without timing the output
        assert ("Writing out file took " in result.stdout) == (generation != "v4"), generation
        paths.output.unlink()


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_pandas_parquet_and_duplicates(generation, root, tmp_path):
    import pyarrow.parquet as pq

    paths = Paths(root, "dataset.parquet")
    columns = [("id", "INTEGER", False), (None, "STRING", True), ("score", "FLOAT", True),
               ("code", "STRING", False)]
    rows = ['{},"n{}\nx",{}.5,00{}'.format(9_000_000_000 + i, i, i, i % 12) for i in range(14)]
    rows.insert(3, '1,,,007')
    paths.write("\n".join(rows) + "\n", config(columns, unique([3])))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr

    table = pq.read_table(paths.output)
    assert table.schema.names == ["id", "c1", "score", "code"]
    assert [str(t) for t in table.schema.types] == ["int64", "string", "double", "string"]
    data = table.to_pydict()
    assert data["id"][:4] == [9_000_000_000, 9_000_000_001, 9_000_000_002, 1]
    assert data["c1"][:4] == ["n0\nx", "n1\nx", "n2\nx", None]
    assert data["code"][:4] == ["000", "001", "002", "007"]

    uniqueness = paths.report_json()["report"]["uniqueness"]
    # 000/001 and 007 repeat: every occurrence counts, first one included
    assert [e["location"]["row"] for e in uniqueness["recordedErrors"]] == [0, 1, 3, 8, 13, 14]
    assert uniqueness["numErrorsTotal"] == 6
    assert paths.report_json()["report"]["outcome"] == "FAILED"
    assert "Finding duplicates took " in result.stdout
    assert ("Get optimal spark settings" in result.stdout) == (generation != "v5")
    assert read_log(tmp_path / "spark.log") == []


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_ten_duplicates_are_recorded_per_key(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("".join("{},k\n".format(i) for i in range(15)), config(ID_NAME, unique([1], [0])))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    uniqueness = paths.report_json()["report"]["uniqueness"]
    assert uniqueness["numErrorsTotal"] == 15
    assert [e["location"] for e in uniqueness["recordedErrors"]] == [
        {"row": r, "columns": [1]} for r in range(10)]


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_failed_outcome_writes_no_dataset(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("1,a\nnot a number,b\n1,c\n", config(ID_NAME, unique([0])))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["outcome"] == "FAILED"
    assert "uniqueness" not in report
    assert not paths.output.exists()
    assert paths.types.exists()


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_empty_input_writes_an_empty_dataset(generation, root, tmp_path):
    import pyarrow.parquet as pq

    for output, force in (("dataset.csv", []), ("dataset.parquet", ["--force-spark"])):
        paths = Paths(root, output)
        paths.write("", config([("id", "INTEGER", False), (None, "FLOAT", True)], unique([0])))
        result = run_runner(generation, paths, extra_args=force, tmp_path=tmp_path)
        assert result.returncode == 0, result.stderr
        assert "uniqueness" not in paths.report_json()["report"]
        if output.endswith(".csv"):
            assert paths.output.read_bytes() == b""
        else:
            table = pq.read_table(paths.output)
            assert table.num_rows == 0
            assert table.schema.names == ["id", "c1"]
            assert [str(t) for t in table.schema.types] == ["int64", "double"]
    assert read_log(tmp_path / "spark.log") == []


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_blank_lines_only_are_an_empty_dataset(generation, root, tmp_path):
    # Not an empty file, but no record either: pandas finds no columns to read.
    import pyarrow.parquet as pq

    for output in ("dataset.csv", "dataset.parquet"):
        paths = Paths(root, output)
        paths.write("\n\n", config([("id", "INTEGER", False), (None, "STRING", True)],
                                     unique([0])))
        result = run_runner(generation, paths, tmp_path=tmp_path)
        assert result.returncode == 0, result.stderr
        assert paths.report_json()["report"]["uniqueness"] == {
            "recordedErrors": [], "numErrorsTotal": 0}
        if output.endswith(".csv"):
            assert paths.output.read_bytes() == b"\n\n"
        else:
            table = pq.read_table(paths.output)
            assert table.num_rows == 0
            assert table.schema.names == ["id", "c1"]
            assert [str(t) for t in table.schema.types] == ["int64", "string"]


@pytest.mark.parametrize("generation, message", [
    ("v4", "Failed to add line numbers"), ("v5", "Input file does not exist"),
    ("v6", "Input file does not exist"), ("v7", "Input file does not exist")])
def test_missing_input(generation, message, root, tmp_path):
    paths = Paths(root)
    paths.config.write_text(json.dumps(config(ID_NAME)))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 1
    assert message in result.stderr
    assert read_log(tmp_path / "validator.log") == []


@pytest.mark.parametrize("generation", GEN_4_TO_7)
def test_validator_failure_is_a_command_error(generation, root, tmp_path):
    paths = Paths(root)
    paths.write("__validator_crash__\n", config(ID_NAME))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 1
    assert "Validation command error" in result.stderr
    assert list((root / "scratch").iterdir()) == []


# A full disk: /dev/full takes the file the runner writes and fails every
# write with ENOSPC. (path under the root that points there, the runner's
# arguments, its message)
FULL_DISK = {
    "numbered copy": ("scratch/dataset.csv", [], "Failed to add line numbers"),
    "CSV dataset, pandas path": ("output/dataset.csv", [], "Failed to remove line numbers"),
    "CSV dataset, Spark path": ("output/dataset.csv", ["--force-spark"],
                                "Failed to copy the dataset"),
}


@pytest.mark.parametrize("generation", ["v6", "v7"])
@pytest.mark.parametrize("case", sorted(FULL_DISK))
def test_v6_v7_errors_name_their_cause(generation, case, root, tmp_path):
    # v6 and v7 end a runner error in its one line: it must say why
    target, extra, message = FULL_DISK[case]
    paths = Paths(root)
    paths.write("1,a\n2,b\n", config(ID_NAME))
    (root / target).symlink_to("/dev/full")
    result = run_runner(generation, paths, extra_args=extra, tmp_path=tmp_path)
    assert result.returncode == 1
    assert result.stderr == message + ": [Errno 28] No space left on device\n"
    # an output is taken away with the rest (the symlink, not /dev/full); a
    # numbered copy that failed is left in /scratch, as before
    assert sorted((root / "output").iterdir()) == []
    assert os.path.exists("/dev/full")
    assert read_log(tmp_path / "spark.log") == []


@pytest.mark.parametrize("generation", ["v6", "v7"])
def test_v6_v7_a_program_that_fails_after_its_report_leaves_no_report(generation, root,
                                                                       tmp_path):
    # The validation program writes its report, then cannot write the
    # types file: nothing of the run may stay in /output.
    paths = Paths(root)
    paths.write("1,a\n", config(ID_NAME))
    paths.types.symlink_to("/dev/full")
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 1
    assert "No space left on device" in result.stderr  # the program's own error
    assert result.stderr.splitlines()[-1] == "Validation command error"
    assert sorted((root / "output").iterdir()) == []


def _private_mounts_allowed():
    try:
        return subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode == 0
    except FileNotFoundError:
        return False


_NO_MOUNTS = not _private_mounts_allowed()
if _NO_MOUNTS and os.environ.get("CI"):
    raise RuntimeError("CI runs as root: unshare -m must work for the clean-up tests")

# (the mount made for the run, inside a mount namespace of its own, the
# dataset's path, what ends the run, the cause of the clean-up's failure)
CLEAN_UP_FAILS = {
    # the dataset's folder is read-only: the dataset cannot be written, nor
    # its (absent) path removed
    "read-only mount": ('mount -t tmpfs -o ro tmpfs "$ROOT/ro"', "ro/dataset.csv",
                        "Failed to remove line numbers: [Errno 30] Read-only file system: "
                        "'{root}/ro/dataset.csv'", "[Errno 30] Read-only file system"),
    # the dataset's path is a mount point holding a stale part file, and the
    # program fails after its report: everything but the mount point goes
    "mount point": ('mount -t tmpfs tmpfs "$ROOT/output/dataset.parquet" && '
                    'touch "$ROOT/output/dataset.parquet/part-0.parquet" && '
                    'ln -s /dev/full "$ROOT/output/types"', "output/dataset.parquet",
                    "Validation command error", "[Errno 16] Device or resource busy"),
}


@pytest.mark.skipif(_NO_MOUNTS, reason="unshare -m is not permitted here")
@pytest.mark.parametrize("generation", ["v6", "v7"])
@pytest.mark.parametrize("case", sorted(CLEAN_UP_FAILS))
def test_v6_v7_clean_up_never_hides_the_error(generation, case, root, tmp_path):
    mount, output, last_line, cause = CLEAN_UP_FAILS[case]
    (root / "ro").mkdir()
    (root / "output" / "dataset.parquet").mkdir()
    paths = Paths(root)
    paths.output = root / output
    paths.write("1,a\n2,b\n", config(ID_NAME))
    args = [str(a) for a in paths.args()]
    env = {"FAKE_VALIDATOR_LOG": str(tmp_path / "validator.log"), "ROOT": str(root)}
    result = run(["unshare", "-m", "--propagation", "private", "bash", "-c",
                  mount + ' && exec "$@"', "bash", sys.executable, runner(generation)] + args,
                 root, extra_env=env, timeout=600)
    assert result.returncode == 1
    lines = result.stderr.splitlines()
    assert lines[-1] == last_line.format(root=root)
    assert lines[-2] == "Could not remove an output of the failed run: {}: '{}'".format(
        cause, root / output)
    # the rest is gone: the report, the types file, the stale part file
    assert sorted(p.name for p in (root / "output").rglob("*")) == ["dataset.parquet"]


def test_v4_csv_output_keeps_failing_data(root, tmp_path):
    paths = Paths(root)
    paths.write("1,a\nx,b\n", config(ID_NAME))
    result = run_runner("v4", paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    assert paths.report_json()["report"]["outcome"] == "FAILED"
    assert paths.output.read_text() == "1,a\nx,b\n"


BOM = b"\xef\xbb\xbf"


@pytest.mark.parametrize("generation", ["v0"] + sorted(GEN_1_TO_3) + GEN_4_TO_7)
def test_a_byte_order_mark_at_the_start_is_not_data(generation, root, tmp_path):
    # Spreadsheet programs start "CSV UTF-8" files with the mark. The
    # validator, the duplicate check and the dataset written out all read
    # the rows without it: the first id is 1 (a repeat of the second), and
    # the dataset starts with its first value.
    rows = b'1,"a\nb"\n1,c\n'
    keys = None if generation == "v4" else unique([0])  # v4 looks for duplicates with Spark only
    paths = Paths(root)
    paths.write(BOM + rows, config(ID_NAME, keys))
    if generation == "v0":
        result = v0(paths, tmp_path)
    elif generation in GEN_1_TO_3:
        result = v1_to_v3(generation, paths, tmp_path)
    else:
        result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    report = paths.report_json()["report"]
    assert report["columns"][0]["numErrorsTotal"] == 0
    if keys:
        # generations 0 to 3 count the repeats after the first, the later ones every row
        expected = [1] if generation in ["v0"] + sorted(GEN_1_TO_3) else [0, 1]
        assert [e["location"]["row"] for e in report["uniqueness"]["recordedErrors"]] == expected
    assert paths.output.read_bytes() == rows


@pytest.mark.parametrize("generation", GEN_5_TO_7)
def test_v5_to_v7_parquet_of_a_dataset_with_a_byte_order_mark(generation, root, tmp_path):
    import pyarrow.parquet as pq

    paths = Paths(root, "dataset.parquet")
    paths.write(BOM + b"1,a\n2,b\n", config(ID_NAME))
    result = run_runner(generation, paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    table = pq.read_table(paths.output)
    assert table.column("id").to_pylist() == [1, 2]
    assert table.column("name").to_pylist() == ["a", "b"]


@pytest.mark.parametrize("memory, cpus, size, expected", [
    # 7 GiB for Spark over 4 processors: at most 298 MiB per partition,
    # halved to 74.5 MiB for a 1 GiB file (13 >= 3 * 4): 14 partitions
    (str(8 * GIB), 4, GIB, ["14", "14", "4", str(7 * GIB)]),
    # a small file: halved down to 32 MiB at least, one partition
    (str(8 * GIB), 4, 1000, ["1", "1", "4", str(7 * GIB)]),
    (str(8 * GIB), 2, 0, ["200", "200", "2", str(7 * GIB)]),
    # rounded down to a multiple of 4096
    (str(2 * GIB + 5000), 1, 0, ["200", "200", "1", str(GIB + 4096)]),
    (None, 1, 0, ["200", "200", "1", str(3 * GIB)]),
])
def test_spark_settings(root, monkeypatch, capsys, memory, cpus, size, expected):
    import psutil

    module = load_runner("v7", monkeypatch, root)
    # a limit above the machine's memory would be taken for none
    monkeypatch.setattr(psutil, "virtual_memory", lambda: type("M", (), {"total": 64 * GIB}))
    if memory is not None:
        (root / "sys" / "fs" / "cgroup").mkdir(parents=True)
        (root / "sys" / "fs" / "cgroup" / "memory.max").write_text(memory + "\n")
    monkeypatch.setattr(module.os, "cpu_count", lambda: cpus)
    settings = module.spark_settings(size, module.available_memory())
    assert settings == list(zip(["spark.sql.shuffle.partitions", "spark.default.parallelism",
                                 "spark.driver.cores", "spark.driver.memory"], expected))
    out = capsys.readouterr().out
    assert ("Unable to determine available memory from cgroup, assuming 4G" in out) == (
        memory is None)
    assert ("Target partition size: " in out) == (size > 0)


def test_spark_settings_without_a_limit_use_available_memory(root, monkeypatch):
    psutil = pytest.importorskip("psutil")
    module = load_runner("v6", monkeypatch, root)
    (root / "sys" / "fs" / "cgroup" / "memory").mkdir(parents=True)
    (root / "sys" / "fs" / "cgroup" / "memory" / "memory.limit_in_bytes").write_text("max\n")
    monkeypatch.setattr(psutil, "virtual_memory", lambda: type("M", (), {"available": 5 * GIB}))
    assert dict(module.spark_settings(0, module.available_memory()))["spark.driver.memory"] == str(
        4 * GIB)


# Spark paths --------------------------------------------------------------

# The least container memory the Spark path of v6 and v7 runs in: 1 GiB of
# room beside the heap, and a driver heap of 466 MiB.
SPARK_PATH_MEMORY = 1562378240
NOT_ENOUGH_MEMORY = ("Not enough memory to run Spark: {} bytes available, at least 1562378240 "
                     "bytes needed\n")

# (the container's memory limit, the driver memory printed, --force-spark,
# what runs: "refused", "spark" or "pandas")
CONTAINER_MEMORY = {
    # Spark memory 0 or below: the JVM refused -Xmx0 and -Xmx-268435456
    "768 MiB": (768 * MIB, "-268435456", True, "refused"),
    "1 GiB": (GIB, "0", True, "refused"),
    "4 KiB less than the Spark path needs": (SPARK_PATH_MEMORY - 4096, "488632320", True,
                                             "refused"),
    "what the Spark path needs": (SPARK_PATH_MEMORY, "488636416", True, "spark"),
    "1.5 GiB": (1536 * MIB, "536870912", True, "spark"),
    # pandas starts no JVM: its settings are printed and never used
    "768 MiB, pandas": (768 * MIB, "-268435456", False, "pandas"),
}


@pytest.mark.parametrize("generation", ["v6", "v7"])
@pytest.mark.parametrize("case", [
    pytest.param(case, marks=[needs_spark] if CONTAINER_MEMORY[case][3] == "spark" else [])
    for case in CONTAINER_MEMORY])
def test_v6_v7_spark_path_in_the_container_memory(generation, case, root, tmp_path):
    import pyarrow.parquet as pq

    memory, driver_memory, force, engine = CONTAINER_MEMORY[case]
    (root / "sys" / "fs" / "cgroup").mkdir(parents=True)
    (root / "sys" / "fs" / "cgroup" / "memory.max").write_text("{}\n".format(memory))
    paths = Paths(root, "dataset.parquet")
    paths.write("1,a\n2,b\n2,c\n", config(ID_NAME, unique([0])))
    result = run_runner(generation, paths, extra_args=["--force-spark"] if force else [],
                        tmp_path=tmp_path)
    # the settings are printed as they always were, whatever follows
    lines = result.stdout.splitlines()
    start = lines.index("Spark settings:")
    assert lines[start:start + 5] == [
        "Spark settings:", "spark.sql.shuffle.partitions: 1", "spark.default.parallelism: 1",
        "spark.driver.cores: {}".format(os.cpu_count()), "spark.driver.memory: " + driver_memory]
    calls = read_log(tmp_path / "spark.log")
    if engine == "refused":
        # the runner's message alone, no JVM asked for, and nothing left in
        # /output: no report that says PASSED for a dataset never written
        assert result.returncode == 1
        assert result.stderr == NOT_ENOUGH_MEMORY.format(memory)
        assert calls == []
        assert sorted((root / "output").iterdir()) == []
        assert list((root / "scratch").iterdir()) == []
        return
    assert result.returncode == 0, result.stderr
    uniqueness = paths.report_json()["report"]["uniqueness"]
    assert [e["location"]["row"] for e in uniqueness["recordedErrors"]] == [1, 2]
    assert sorted(pq.read_table(paths.output).column("id").to_pylist()) == [1, 2, 2]
    assert [dict(call["config"])["spark.driver.memory"] for call in calls] == (
        [driver_memory] if engine == "spark" else [])


@needs_spark
@pytest.mark.parametrize("generation", ["v6", "v7"])
@pytest.mark.parametrize("failing", ["find_duplicates_spark", "write_parquet_spark"])
def test_v6_v7_a_failing_spark_path_leaves_no_outputs(generation, failing, spark, root,
                                                      monkeypatch):
    # The driver's report says PASSED when Spark starts; a failure in the
    # duplicate search, or after the dataset was (partly) written, must not
    # leave it, the types file or the dataset behind.
    import sys

    paths = Paths(root, "dataset.parquet")
    paths.write("1,a\n2,b\n", config(ID_NAME, unique([0])))
    module = load_runner(generation, monkeypatch, root)
    # run.sh's helper steps find this interpreter as python3
    monkeypatch.setenv("PATH", os.pathsep.join([os.path.dirname(sys.executable),
                                                os.environ.get("PATH", "")]))
    real = getattr(module, failing)

    def fail(*args):
        if failing == "write_parquet_spark":
            real(*args)
            assert paths.output.is_dir()
        assert paths.report_json()["report"]["outcome"] == "PASSED" and paths.types.exists()
        raise RuntimeError("Spark failed")

    monkeypatch.setattr(module, failing, fail)
    with pytest.raises(RuntimeError, match="Spark failed"):
        module.main([str(a) for a in paths.args()] + ["--force-spark"])
    assert sorted((root / "output").iterdir()) == []
    assert not os.path.exists(module.NUMBERED_COPY_PATH)

@needs_spark
@pytest.mark.parametrize("generation", GEN_4_TO_7)
def test_spark_duplicates_and_parquet(generation, root, tmp_path):
    import pyarrow.parquet as pq

    paths = Paths(root, "dataset.parquet")
    rows = ['{},"line\nbreak {}",0{}'.format(i, i, i % 3) for i in range(6)]
    paths.write("\n".join(rows) + "\n",
                config([("id", "INTEGER", False), ("t", "STRING", True), ("k", "STRING", True)],
                       unique([2], [0])))
    extra = [] if generation == "v4" else ["--force-spark"]
    result = run_runner(generation, paths, extra_args=extra, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    uniqueness = paths.report_json()["report"]["uniqueness"]
    assert [e["location"]["row"] for e in uniqueness["recordedErrors"]] == list(range(6))
    assert uniqueness["numErrorsTotal"] == 6
    table = pq.read_table(paths.output).sort_by("id")
    assert table.column("id").to_pylist() == list(range(6))
    assert table.column("t").to_pylist()[1] == "line\nbreak 1"
    assert table.column("k").to_pylist()[:3] == ["00", "01", "02"]
    assert str(table.schema.field("id").type) == "int64"
    (call,) = read_log(tmp_path / "spark.log")
    assert call["name"] == "Validation"
    assert call["scratch_dir"] == str(root / "scratch")
    if generation in ("v6", "v7"):
        assert call["input_files"] is None
        assert [k for k, _ in call["config"]] == [
            "spark.sql.shuffle.partitions", "spark.default.parallelism",
            "spark.driver.cores", "spark.driver.memory"]
        assert (root / "scratch" / "temp-dataset-out.parquet").is_dir()
    else:
        assert call["input_files"] == [str(root / "scratch" / "dataset.csv")]
        assert call["config"] is None
        assert "Persisting DF took " in result.stdout


@needs_spark
def test_v5_spark_parquet_without_unique_keys_is_not_cached(root, tmp_path):
    # v5 caches the Spark data for the duplicate search only
    import pyarrow.parquet as pq

    paths = Paths(root, "dataset.parquet")
    paths.write("1,a\n2,b\n", config(ID_NAME))
    result = run_runner("v5", paths, extra_args=["--force-spark"], tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "Persisting DF took " not in result.stdout
    assert "Writing out file took " in result.stdout
    assert pq.read_table(paths.output).sort_by("id").column("id").to_pylist() == [1, 2]
    (call,) = read_log(tmp_path / "spark.log")
    assert call["input_files"] == [str(root / "scratch" / "dataset.csv")]


@needs_spark
def test_v4_empty_parquet_is_written_by_spark(root, tmp_path):
    import pyarrow.parquet as pq

    paths = Paths(root, "dataset.parquet")
    paths.write("", config([("id", "INTEGER", False), ("x", "FLOAT", True)]))
    result = run_runner("v4", paths, tmp_path=tmp_path)
    assert result.returncode == 0, result.stderr
    table = pq.read_table(paths.output)
    assert table.num_rows == 0
    assert [str(t) for t in table.schema.types] == ["int64", "double"]
    (call,) = read_log(tmp_path / "spark.log")
    assert call["input_files"] is None and call["config"] is None


def test_runners_import_without_running(root, monkeypatch):
    for generation in ["v1", "v2", "v3"] + GEN_4_TO_7:
        module = load_runner(generation, monkeypatch, root)
        assert callable(module.merge_result)
    assert list((root / "tmp").iterdir()) == []
