"""The validation runners of generations 0 to 7 with the real validator: the
committed validate.wasm (run by a wasmtime command made here with the wasmtime
package) for v0 and v1, the native build for the others. Each dataset goes
through every way a runner reads it: the input itself (v0-v3), the numbered
copy through pandas (v5-v7) or through Spark (v4, v5-v7 with --force-spark).

A dataset that the validator refuses (a carriage return that no line feed
follows, bytes that are not UTF-8) must end in the report, not in a
traceback; one it passes must be written out with the rows and values it was
validated with, whatever its line breaks."""

import csv
import importlib.util
import io
import json
import os
import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

from validator_helpers import WASM_PATH

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "scripts"))
from script_helpers import container_root, run_python  # noqa: E402
# The one Spark session of the test run (the spark_session double hands it to the
# runners, which run in this process on the Spark path).
from media_fixtures import spark  # noqa: E402, F401
from validation_fixtures import Paths, config, load_runner, read_log, runner, unique  # noqa: E402

pytest.importorskip("pandas", reason="install tests/scripts_requirements.txt")
# CI installs pyspark: there a missing one is a failure, not a quiet skip.
if importlib.util.find_spec("pyspark") is None:
    if os.environ.get("CI"):
        raise RuntimeError("pyspark is not installed (tests/scripts_requirements.txt lists it)")
    pytest.skip("pyspark is not installed", allow_module_level=True)

DEMOGRAPHICS = config([("user_id", "STRING", False), ("age", "STRING", True),
                       ("gender", "STRING", True)], unique([0]))

# (generation, how it reads the dataset): every runner and path.
READERS = [("v0", "input"), ("v1", "input"), ("v2", "input"), ("v3", "input"), ("v4", "spark")] + [
    (g, how) for g in ("v5", "v6", "v7") for how in ("pandas", "spark")]
# v0-v3 once more with pandas holding text as Arrow strings, its default from
# version 3 on (older versions do so with the option future.infer_string).
ARROW_TEXT = "input, text as Arrow strings"
ARROW_TEXT_READERS = [(g, ARROW_TEXT) for g in ("v0", "v1", "v2", "v3")]

WITH_ARROW_TEXT = '''"""python WRAPPER SCRIPT ARGS...: runs the script as __main__ with its
arguments, pandas holding text as Arrow strings."""
import runpy
import sys
import warnings

import pandas as pd

with warnings.catch_warnings():
    # pandas 3 warns that the option is its default and will go
    warnings.simplefilter("ignore")
    pd.set_option("future.infer_string", True)
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")
'''

WASMTIME = '''#!{python}
"""wasmtime --dir D ... MODULE ARGS...: runs the WebAssembly program with the
wasmtime package, each --dir folder granted under its own path."""
import sys
import wasmtime

args = sys.argv[1:]
folders = []
while len(args) >= 2 and args[0] == "--dir":
    folders.append(args[1])
    args = args[2:]
engine = wasmtime.Engine()
linker = wasmtime.Linker(engine)
linker.define_wasi()
store = wasmtime.Store(engine)
wasi = wasmtime.WasiConfig()
wasi.argv = args
for folder in folders:
    wasi.preopen_dir(folder, folder)
wasi.inherit_stdout()
wasi.inherit_stderr()
store.set_wasi(wasi)
instance = linker.instantiate(store, wasmtime.Module.from_file(engine, args[0]))
try:
    instance.exports(store)["_start"](store)
except wasmtime.ExitTrap as trap:
    sys.exit(trap.code)
'''


@pytest.fixture(scope="module")
def wasmtime_folder(tmp_path_factory):
    """A folder whose `wasmtime` runs the real WebAssembly program (the
    tests/doubles one fakes it)."""
    folder = tmp_path_factory.mktemp("wasmtime-bin")
    command = folder / "wasmtime"
    command.write_text(WASMTIME.format(python=sys.executable))
    command.chmod(0o755)
    return folder


@pytest.fixture(scope="module")
def with_arrow_text(tmp_path_factory):
    """A script that runs another with pandas holding text as Arrow strings."""
    path = tmp_path_factory.mktemp("arrow-text") / "with_arrow_text.py"
    path.write_text(WITH_ARROW_TEXT)
    return path


@pytest.fixture
def root(tmp_path):
    return container_root(tmp_path)


@pytest.fixture
def run(request, root, native_binary, wasmtime_folder, with_arrow_text, monkeypatch, capfd):
    """run(generation, how, data, output name, validation config) -> (exit
    code, standard error, paths): the runner over the dataset with the real
    validator. v0-v3 run as a process of their own; v4-v7 run in this process
    (for the shared Spark session), where an exception fails the test with
    its traceback."""

    def run_runner(generation, how, data, output_name, validation_config=DEMOGRAPHICS):
        paths = Paths(root, output_name)
        paths.write(data, validation_config)
        if generation in ("v0", "v1"):
            program = ("--wasm", WASM_PATH)
        else:
            program = ("--bin", native_binary)
        if generation < "v4":
            args = list(paths.args(*program))
            if how == ARROW_TEXT:
                script, args = with_arrow_text, [runner(generation)] + args
            else:
                script = runner(generation)
            result = run_python(script, root, args, path_first=[wasmtime_folder], timeout=300)
            return result.returncode, result.stderr, paths
        args = [str(a) for a in paths.args(*program)]
        if how == "spark":
            request.getfixturevalue("spark")
            if generation != "v4":
                args.append("--force-spark")
        # run.sh and its helper steps find this interpreter as python3
        monkeypatch.setenv("PATH", os.pathsep.join(
            [str(Path(sys.executable).parent), os.environ.get("PATH", "")]))
        module = load_runner(generation, monkeypatch, root)
        capfd.readouterr()
        code = module.main(args)
        return code, capfd.readouterr().err, paths

    return run_runner


def rows_read_by_csv(data):
    """The rows as the csv module reads the bytes, an empty value as None (a
    blank line, which it reads as a row of no values, is no row)."""
    text = io.StringIO(data.decode("utf-8-sig"), newline="")
    return [[value if value != "" else None for value in row] for row in csv.reader(text) if row]


def parquet_rows(path):
    import pyarrow.parquet as pq

    return [list(row.values()) for row in pq.read_table(path).to_pylist()]


def line_breaks(*rows):
    return [{"code": "INVALID_LINE_BREAK",
             "message": "Row {} ends in a carriage return without a line feed".format(row),
             "row": row} for row in rows]


def not_utf8(row, column, message="Cell is not UTF-8 text"):
    return {"code": "INVALID_ENCODING", "message": message,
            "location": {"row": row, "column": column}}


NUL = "Cell holds a NUL character"


def quoting(row, what):
    return [{"code": "INVALID_QUOTE", "message": "Row {} {}".format(row, what), "row": row}]


# (data, schema errors, cell errors by column, repeated key rows that v0-v3 find)
REFUSED = {
    # Spark, splitting at the carriage returns, read the rows after the first
    # without their numbers, and the two with an empty age as repeating the
    # (null) key: v4 stopped in a TypeError.
    "lone CR line ends": (b"u1,25-34,F\ru2,,M\ru3,55+,\ru4,,F\r", line_breaks(0, 1, 2, 3), {},
                          []),
    "lone CR line ends, no final line break": (b"u1,25-34,F\ru2,,M\ru3,55+,", line_breaks(0, 1),
                                               {}, []),
    # The CR LF that ends the record is not made an LF for Spark: the CR
    # before it would then pass for one that a line feed follows.
    "CR before a CR LF record end": (b"u1,a,F\r\r\nu2,x,M\r\n", line_breaks(0), {}, []),
    # v0-v3 stopped in a UnicodeDecodeError. The key of row 2 repeats the
    # bytes of row 0; that of row 3 ("caf\xc3\xa9", UTF-8) does not.
    "bytes not UTF-8": (b"caf\xe9,25-34,F\nu2,\xff,M\ncaf\xe9,55+,\ncaf\xc3\xa9,,\n", [],
                        {0: [not_utf8(0, 0), not_utf8(2, 0)], 1: [not_utf8(1, 1)]}, [2]),
    # Spark read the value as '"a"b', the validator and pandas as "ab".
    "text after a closing quote": (b'u1,"a"b,F\nu1,x,M\n',
                                   quoting(0, "has text after the closing quote of a value"), {}, [1]),
    # pandas stopped in a ParserError (v0-v3 with a unique key, v5-v7).
    "a quote the file ends in": (b'u1,x,F\nu2,x,"abc\n',
                                 quoting(1, "opens a quote that the file does not close"), {}, None),
    # pandas ended the value at the NUL.
    "a NUL character": (b'u1,"a\x00b",F\nu2,x,M\n', [], {1: [not_utf8(0, 1, NUL)]}, []),
    # A NUL after every character, and the last line break: a row 3 of one
    # NUL. pandas 2 ended each key at its first NUL (rows 2 and 3 repeated
    # row 1); with text as Arrow strings, v0-v3 stopped on the byte-order
    # mark's bytes.
    "UTF-16": (b"\xff\xfe" + "u1,25-34,F\nu2,,M\nu3,55+,\n".encode("utf-16-le"),
               [{"code": "NOT_ENOUGH_COLUMNS_PROVIDED",
                 "message": "Row 3 has too few columns (configured columns: 3)", "row": 3}],
               {0: [not_utf8(0, 0)] + [not_utf8(r, 0, NUL) for r in (1, 2, 3)],
                1: [not_utf8(r, 1, NUL) for r in (0, 1, 2)],
                2: [not_utf8(r, 2, NUL) for r in (0, 1, 2)]}, []),
}


@pytest.mark.parametrize("generation, how", READERS + ARROW_TEXT_READERS)
@pytest.mark.parametrize("case", REFUSED)
def test_refused_datasets_end_in_the_report(run, case, generation, how):
    data, schema_errors, cell_errors, repeated = REFUSED[case]
    output = "dataset.csv" if generation < "v4" else "dataset.parquet"
    code, stderr, paths = run(generation, how, data, output)
    assert code == 0, stderr
    assert "Traceback" not in stderr
    report = paths.report_json()["report"]
    assert report["outcome"] == "FAILED"
    assert report["schema"]["recordedErrors"] == schema_errors
    assert {c["column"]: c["recordedErrors"] for c in report["columns"]
            if c["recordedErrors"]} == cell_errors
    if generation < "v4":
        assert paths.output.read_bytes() == data  # copied whatever the outcome
        if repeated is None:
            # pandas cannot read the file: the validator's own search stands
            assert report["uniqueness"] == {"recordedErrors": [], "numErrorsTotal": 0}
        else:
            assert report["uniqueness"]["recordedErrors"] == [
                {"code": "DUPLICATE_KEY", "location": {"row": row, "columns": [0]}} for row in repeated]
    elif generation != "v4":
        # v4 writes whatever Spark reads; the later ones write nothing
        assert not paths.output.exists()


# (data, unique key, repeated rows): the keys v0-v3 find, the same whether
# pandas holds text as Arrow strings or not.
KEYS_AS_PANDAS_READS_THEM = {
    # a column of numbers holds numbers: 1 and 1.0, 007 and 7 are equal
    "numbers": (b"1,a\n1.0,b\n007,c\n7,d\n", [0], [1, 3]),
    # a column with a text holds texts
    "numbers among texts": (b"1,a\n1.0,b\nx,c\n1,d\n", [0], [3]),
    "missing values": (b"NA,a\n,b\nx,c\n", [0], [1]),
    # pandas 2 took any two such values for equal under a key of two columns
    "different bytes that are not UTF-8": (b"\xe9,x\n\xff,x\n\xe9,x\n", [0, 1], [2]),
    "UTF-8 and Windows-1252": (b"caf\xc3\xa9,x\ncaf\xe9,x\ncaf\xc3\xa9,x\n", [0, 1], [2]),
    # pandas 2 ended a value at a NUL
    "NUL characters": (b'"a\x00b",x\n"a\x00c",x\n"a\x00b",x\n', [0], [2]),
}


@pytest.mark.parametrize("generation, how", [
    (g, how) for g in ("v0", "v3") for how in ("input", ARROW_TEXT)])
@pytest.mark.parametrize("case", KEYS_AS_PANDAS_READS_THEM)
def test_v0_to_v3_keys_compare_as_pandas_reads_them(run, case, generation, how):
    data, key, repeated = KEYS_AS_PANDAS_READS_THEM[case]
    validation_config = config([("k", "STRING", True), ("x", "STRING", True)], unique(key))
    code, stderr, paths = run(generation, how, data, "dataset.csv", validation_config)
    assert code == 0, stderr
    assert "Traceback" not in stderr
    assert paths.report_json()["report"]["uniqueness"] == {
        "recordedErrors": [{"code": "DUPLICATE_KEY", "location": {"row": row, "columns": key}}
                           for row in repeated],
        "numErrorsTotal": len(repeated)}


READ_AS_WRITTEN = {
    "quoted CR in an LF file": b'u1,"a\rb",F\nu2,x,M\n',
    "quoted CR LF in an LF file": b'u1,"a\r\nb",F\nu2,x,M\n',
    "CR LF file with a quoted LF": b'u1,"a\nb",F\r\nu2,x,M\r\n',
    "CR LF file with a quoted CR LF": b'u1,"a\r\nb",F\r\nu2,,M\r\n',
    "LF then CR LF record ends": b'u1,a,F\nu2,x,M\r\nu3,y,\n',
    "CR LF then LF record ends, quoted LF": b'u1,"a\nb",F\r\nu2,x,M\nu3,y,Z\r\n',
    "CR LF file with blank lines": b'u1,a,F\r\n\r\nu2,"\r\n",M\r\n\r\n',
    "plain LF file": b"u1,25-34,F\nu2,,M\nu3,55+,\n",
}


@pytest.mark.parametrize("generation, how", READERS)
@pytest.mark.parametrize("case", READ_AS_WRITTEN)
def test_passed_datasets_are_written_as_read(run, case, generation, how):
    data = READ_AS_WRITTEN[case]
    output = "dataset.csv" if generation < "v4" else "dataset.parquet"
    code, stderr, paths = run(generation, how, data, output)
    assert code == 0, stderr
    assert "Traceback" not in stderr
    report = paths.report_json()["report"]
    assert report["outcome"] == "PASSED", json.dumps(report)
    assert report["uniqueness"] == {"recordedErrors": [], "numErrorsTotal": 0}
    if generation < "v4":
        assert paths.output.read_bytes() == data
    else:
        # Spark need not keep the order
        assert (sorted(parquet_rows(paths.output), key=repr)
                == sorted(rows_read_by_csv(data), key=repr))


# Forms of numbers that the validation program passes in INTEGER and FLOAT
# columns. int() and float() read each as the number it stands for (the
# nearest double, an infinity past the largest).
INTEGER_FORMS = ["0", "1", "-1", "+1", "+0", "-0", "007", "+007", "-007",
                 "9223372036854775807", "+9223372036854775807", "-9223372036854775808",
                 "+0009223372036854775807", "-0009223372036854775808"]
FLOAT_FORMS = [
    "1", "-1", "+1", "1.", "-1.", "+1.", ".5", "-.5", "+.5", "1.5", "00001.5",
    "0", "-0", "+0", "0.0", "-0.0", "-.0", "-0.", "-0e0", "+0E+0",
    "1e5", "1E5", "1e+5", "1e-5", "+1.5E-3", "-2.5E+10", "1.e3", ".5e1", "1e0400",
    # more digits than a double holds
    "3.14159265358979323846264338327950288419716939937510", "123456789012345678901234567890",
    "9007199254740993", "0.1000000000000000055511151231257827021181583404541015625",
    # past the range: infinite, or zero of the value's sign
    "1e400", "-1e400", "1e-400", "-1e-400", "1e99999999999999999999", "1e-99999999999999999999",
    "0." + "0" * 330 + "1", "1" * 400,
    # the largest double, and the rounding at it
    "1.7976931348623157e308", "-1.7976931348623157e308", "1.7976931348623158e308",
    "1.7976931348623159e308",
    # subnormals: the largest, the smallest, and the rounding at the smallest
    "2.2250738585072011e-308", "4.9e-324", "-4.9e-324", "2.4703282292062328e-324",
    "2.4703282292062327e-324",
]


@pytest.mark.parametrize("generation", ["v5", "v6", "v7"])
def test_passed_numbers_are_written_alike_by_pandas_and_spark(run, generation):
    # pyarrow's cast from text, on the pandas path, refused a leading "+" in an
    # INTEGER column, which Spark reads: the runner stopped in ArrowInvalid.
    import struct

    def exact(value):
        # -0.0 and 0.0, and the infinities, compare by their bits
        return struct.pack(">d", value) if isinstance(value, float) else value

    lines = ["i{},{},".format(n, text) for n, text in enumerate(INTEGER_FORMS)]
    lines += ["f{},,{}".format(n, text) for n, text in enumerate(FLOAT_FORMS)]
    lines.append("empty,,")
    expected = {"i{}".format(n): [int(text), None] for n, text in enumerate(INTEGER_FORMS)}
    expected.update({"f{}".format(n): [None, exact(float(text))] for n, text in enumerate(FLOAT_FORMS)})
    expected["empty"] = [None, None]
    validation_config = config([("form", "STRING", False), ("integer", "INTEGER", True),
                                ("float", "FLOAT", True)])
    written = {}
    for how in ("pandas", "spark"):
        code, stderr, paths = run(generation, how, "\n".join(lines) + "\n",
                                  how + ".parquet", validation_config)
        assert code == 0, stderr
        report = paths.report_json()["report"]
        assert report["outcome"] == "PASSED", json.dumps(report)
        written[how] = {form: [integer, exact(real) if real is not None else None]
                        for form, integer, real in parquet_rows(paths.output)}
    assert written["pandas"] == written["spark"]
    assert written["pandas"] == expected


@pytest.mark.parametrize("generation", ["v4", "v7"])
def test_spark_csv_output_keeps_the_input_bytes(run, generation):
    # Spark's copy ends its records in LF; the CSV written is the input's.
    data = b'\xef\xbb\xbfu1,"a\r\nb",F\r\nu2,x,M\nu3,,\r\n'
    code, stderr, paths = run(generation, "spark", data, "dataset.csv")
    assert code == 0, stderr
    assert paths.report_json()["report"]["outcome"] == "PASSED"
    assert paths.output.read_bytes() == data[3:]  # less the byte-order mark


GIB = 1024 ** 3
# The machine, as psutil describes it to the runner
MACHINE = SimpleNamespace(total=16 * GIB, available=5 * GIB + 5000)

# (cgroup file, its text, spark.driver.memory): the container's memory less
# 1 GiB, rounded down to a multiple of 4096. A limit above the machine's
# memory is none: the memory is then the machine's available memory.
MEMORY_LIMITS = {
    # cgroup v1 writes "no limit" as a number near 2**63
    "cgroup v1 without a limit": ("memory/memory.limit_in_bytes", "9223372036854771712",
                                  4 * GIB + 4096),
    "cgroup v2 without a limit": ("memory.max", "max", 4 * GIB + 4096),
    "cgroup v2, above the machine's memory": ("memory.max", str(32 * GIB), 4 * GIB + 4096),
    "cgroup v2, the machine's memory": ("memory.max", str(16 * GIB), 15 * GIB),
    "cgroup v2 limit": ("memory.max", str(8 * GIB), 7 * GIB),
    "cgroup v1 limit": ("memory/memory.limit_in_bytes", str(6 * GIB + 5000), 5 * GIB + 4096),
}


@pytest.mark.parametrize("generation", ["v6", "v7"])
@pytest.mark.parametrize("case", MEMORY_LIMITS)
def test_spark_driver_memory_follows_the_container_limit(run, root, monkeypatch, case, generation):
    import psutil

    name, text, driver_memory = MEMORY_LIMITS[case]
    limit = root / "sys" / "fs" / "cgroup" / name
    limit.parent.mkdir(parents=True)
    limit.write_text(text + "\n")
    monkeypatch.setattr(psutil, "virtual_memory", lambda: MACHINE)
    calls = root / "spark_calls.jsonl"
    monkeypatch.setenv("QUILLMOOR_SPARK_CALL_LOG", str(calls))
    code, stderr, paths = run(generation, "spark", READ_AS_WRITTEN["plain LF file"], "dataset.parquet")
    assert code == 0, stderr
    assert paths.report_json()["report"]["outcome"] == "PASSED"
    (call,) = read_log(calls)
    assert dict(call["config"])["spark.driver.memory"] == str(driver_memory)


# Random files: values quoted or not, holding commas, quotes, line breaks of
# every kind, byte-order marks and other characters; rows ending in LF, CR LF
# or both; now and then a byte put in anywhere (often a form that is refused).
PIECES = ["a", "b", " ", ",", '"', '""', "\n", "\r\n", "\r", "é", "\\", "'", "\t", "x y", "\ufeff"]


def random_dataset(rng, width):
    def value():
        text = "".join(rng.choice(PIECES) for _ in range(rng.randint(0, 4)))
        if rng.random() < 0.5:
            return '"' + text.replace('"', '""') + '"'
        return "".join(c for c in text if c not in ',"\r\n')

    ends = rng.choice([["\n"], ["\r\n"], ["\n", "\r\n"]])
    data = ""
    for _ in range(rng.randint(1, 5)):
        data += ",".join(value() for _ in range(width)) + rng.choice(ends)
        if rng.random() < 0.1:
            data += rng.choice(ends)
    if rng.random() < 0.2 and data.endswith("\n") and not data.endswith("\r\n"):
        data = data[:-1]
    if rng.random() < 0.1:
        data = "\ufeff" + data
    if rng.random() < 0.3:
        at = rng.randrange(len(data) + 1)
        data = data[:at] + rng.choice(['"', "\r", "\x00", "a", ","]) + data[at:]
    return data.encode()


def test_random_datasets_that_pass_are_read_alike(native_binary, spark, monkeypatch, root):  # noqa: F811
    # The validator's reading is seen through an INTEGER column's messages,
    # which quote every value that is not empty (no value here is a number);
    # its row count through a numRows rule set to the count read downstream.
    import random

    import pandas as pd

    from validator_helpers import run_native

    width = 3
    columns = [{"formatType": "INTEGER", "allowNull": True}] * width
    module = load_runner("v7", monkeypatch, root)
    fields = [("c{}".format(i), "string", True) for i in range(width)]
    rng = random.Random(47)
    passed = 0
    for _ in range(300):
        data = random_dataset(rng, width)
        dataset = root / "input" / "input_data"
        dataset.write_bytes(data)

        def validate(table):
            config = root / "config.json"
            config.write_text(json.dumps({"version": "v0", "config": {"columns": columns, "table": table}}))
            paths = [str(config), str(dataset), str(root / "report.json"), str(root / "types")]
            code, stderr = run_native(native_binary, paths, root)
            assert code == 0, stderr
            return json.loads((root / "report.json").read_text())["report"]

        report = validate({})
        cell_errors = [e for c in report["columns"] for e in c["recordedErrors"]]
        if any(e["code"] != "INVALID_INTEGER_FORMAT" for e in cell_errors) or \
                report["schema"]["numErrorsTotal"] or report["table"]["numErrorsTotal"]:
            continue
        passed += 1
        checked = {(e["location"]["row"], e["location"]["column"]):
                   e["message"][len("Value '"):-len("' is not a valid integer")]
                   for e in cell_errors}
        for how in ("pandas", "spark"):
            module.number_records(str(dataset), module.NUMBERED_COPY_PATH, how == "spark")
            if how == "pandas":
                frame = module.read_with_pandas(width)
                rows = [[None if pd.isna(v) else v for v in row]
                        for row in frame.astype(object).values.tolist()]
            else:
                read = module.read_with_spark(spark, fields).collect()
                rows = [list(row)[1:] for row in sorted(read, key=lambda row: row[0])]
            assert {(r, c): v for r, row in enumerate(rows) for c, v in enumerate(row)
                    if v not in (None, "")} == checked, (how, data)
            counted = validate({"numRows": {"atLeast": len(rows), "atMost": len(rows)}})
            assert counted["table"]["numErrorsTotal"] == 0, (how, data, len(rows))
    assert passed > 150  # the files are mostly well-formed: the comparison is not left empty
