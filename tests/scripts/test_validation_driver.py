"""The chunked validation driver (run.sh, filter.sh, merge.sh and the
runner's helper steps) that the runners of generations 1 to 7 ship. The
runners pass a chunk size of 64 MiB; these tests call run.sh with small
chunk sizes to exercise chunking on small data."""

import csv
import io
import json
import os

import pytest

from script_helpers import run
from validation_fixtures import ID_NAME, VALIDATE, config, load_runner, read_log, runner

pytest.importorskip("pandas", reason="install tests/scripts_requirements.txt")

GIB = 1024 ** 3
MIB = 1024 ** 2
DRIVER_GENERATIONS = ["v1", "v2", "v3", "v4", "v5", "v6", "v7"]


def driver_block(generation):
    text = runner(generation).read_text()
    start = text.index("# Chunked validation driver.")
    end = text.index("# --------------------------- end of the driver")
    return text[start:end]


# The machine as the driver reads it (/proc/meminfo under the test root): 16
# GiB in all, 600,000 kB available.
MEM_TOTAL = 16 * GIB
MEM_AVAILABLE = 600_000 * 1024
MEMINFO = ("MemTotal:       16777216 kB\nMemFree:          310000 kB\n"
           "MemAvailable:     600000 kB\nBuffers:           20000 kB\n")


def test_every_generation_ships_the_same_driver():
    blocks = {g: driver_block(g) for g in DRIVER_GENERATIONS}
    assert len(set(blocks.values())) == 1


class Driver:
    """Writes the driver scripts of one generation into root/tmp and runs
    run.sh as the runner does."""

    def __init__(self, generation, root, tmp_path, monkeypatch):
        self.generation = generation
        self.root = root
        self.module = load_runner(generation, monkeypatch, root)
        self.module.write_driver_scripts()
        self.validator_log = tmp_path / "validator.log"
        self.wasmtime_log = tmp_path / "wasmtime.log"
        self.input = root / "scratch" / "dataset.csv"
        self.config = root / "input" / "validation_config"
        self.report = root / "output" / "validation-report.json"
        self.types = root / "output" / "types"
        self.numbered = generation >= "v4"

    def memory(self, text, name="memory.max"):
        limit = self.root / "sys" / "fs" / "cgroup" / name
        limit.parent.mkdir(parents=True, exist_ok=True)
        limit.write_text(text)

    def run(self, data, validation_config, chunk_size, memory="8589934592\n",
            limit_file="memory.max"):
        if memory is not None:
            self.memory(memory, limit_file)
        (self.root / "proc").mkdir(exist_ok=True)
        (self.root / "proc" / "meminfo").write_text(MEMINFO)
        self.config.write_text(json.dumps(validation_config))
        plain = self.root / "input" / "plain.csv"
        plain.write_bytes(data)
        if self.numbered:
            self.module.number_records(str(plain), str(self.input))
        else:
            self.input.write_bytes(data)
        program = self.root / "input" / "validate.wasm" if self.generation == "v1" else VALIDATE
        if self.generation == "v1":
            program.write_text("(module)")
        return run(["bash", self.root / "tmp" / "run.sh", program, self.config, self.input,
                    self.report, self.types, chunk_size, runner(self.generation)],
                   self.root, extra_env={"FAKE_VALIDATOR_LOG": str(self.validator_log),
                                         "FAKE_WASMTIME_LOG": str(self.wasmtime_log)},
                   timeout=180)

    def chunks(self):
        """The data of each validator run, in chunk order (runs finish in any order)."""
        def chunk_number(call):
            name = os.path.basename(call["args"][1])
            return int(name[len("input_"):-len(".csv")]) if name.startswith("input_") else 0
        return [call["data"] for call in sorted(read_log(self.validator_log), key=chunk_number)]


@pytest.fixture(params=["v1", "v2", "v7"])
def driver(request, root, tmp_path, monkeypatch):
    return Driver(request.param, root, tmp_path, monkeypatch)


def records(text):
    return [row for row in csv.reader(io.StringIO(text, newline="")) if row]


# A record with a quoted line break (and a blank line inside the quotes), a
# record with escaped quotes, a blank line between records.
TRICKY = (b'0,a\n1,"line one\nline two"\n2,"say ""hi"""\n\n3,"x\n\ny,z"\n4,b\n'
          b'5,"long quoted field spanning the boundary\nwith, commas"\n6,c\n')


def test_small_input_is_validated_in_one_run(driver):
    result = driver.run(TRICKY, config(ID_NAME), chunk_size=1 << 20)
    assert result.returncode == 0, result.stderr
    calls = read_log(driver.validator_log)
    assert len(calls) == 1
    # the validator sees the data exactly as given: numbers, if any, removed
    assert calls[0]["data"].encode() == TRICKY
    report = driver.report.read_bytes()
    assert json.loads(report)["report"]["outcome"] == "PASSED"
    assert "Parallelism" not in result.stdout
    if driver.generation == "v1":
        (call,) = read_log(driver.wasmtime_log)
        folders = [os.path.dirname(str(p)) for p in
                   (driver.root / "input" / "validate.wasm", driver.config, call["args"][2],
                    driver.report, driver.types)]
        assert call["dirs"] == folders  # one grant per path, repeats kept


@pytest.mark.parametrize("chunk_size", [20, 45, 64])
def test_chunks_end_at_record_boundaries(driver, chunk_size):
    result = driver.run(TRICKY, config(ID_NAME), chunk_size=chunk_size)
    assert result.returncode == 0, result.stdout + result.stderr
    chunks = driver.chunks()
    assert len(chunks) > 1
    # every chunk is whole records; together they are the data, in order
    assert "".join(chunks).encode() == TRICKY
    assert [r for chunk in chunks for r in records(chunk)] == records(TRICKY.decode())
    for chunk in chunks:
        assert all(len(r) == 2 for r in records(chunk))
    report = json.loads(driver.report.read_text())
    assert report["report"]["outcome"] == "PASSED"
    # the chunks were validated without the table rules
    assert all("table" not in call["config"] for call in read_log(driver.validator_log))


def test_errors_of_later_chunks_are_reported_at_their_whole_file_rows(driver):
    lines = ['{},"multi\nline"'.format(i) if i % 3 == 0 else "{},n".format(i) for i in range(40)]
    lines[25] = "bad,n"
    lines[38] = "x,y,z"
    data = ("\n".join(lines) + "\n").encode()
    result = driver.run(data, config(ID_NAME), chunk_size=50)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(driver.chunks()) > 5
    report = json.loads(driver.report.read_text())
    # one line, with the separators of the merged form, members in order
    text = driver.report.read_text()
    assert "\n" not in text.strip() and '"report": {"columns": ' in text
    merged = report["report"]
    assert list(merged) == ["columns", "schema", "table", "outcome", "numInvalidRowsTotal"]
    assert merged["outcome"] == "FAILED"
    assert merged["numInvalidRowsTotal"] == 2
    (column,) = [c for c in merged["columns"] if c["recordedErrors"]]
    assert column["recordedErrors"][0]["location"] == {"row": 25, "column": 0}
    assert merged["schema"]["recordedErrors"][0]["row"] == 38
    assert merged["schema"]["numErrorsTotal"] == 1


def test_a_byte_order_mark_at_the_start_is_not_data(driver):
    # Spreadsheet programs start "CSV UTF-8" files with the mark. Here a
    # blank line and a quoted first field follow it: no chunk carries the
    # mark, the blank line is no row, and later errors keep their rows.
    lines = ['"{}","multi\nline"'.format(i) if i % 3 == 0 else "{},n".format(i) for i in range(30)]
    lines[22] = "bad,n"
    rows = ("\n" + "\n".join(lines) + "\n").encode()
    result = driver.run(b"\xef\xbb\xbf" + rows, config(ID_NAME, {"numRows": {"atLeast": 30, "atMost": 30}}),
                        chunk_size=50)
    assert result.returncode == 0, result.stdout + result.stderr
    chunks = driver.chunks()
    assert len(chunks) > 3
    assert "".join(chunks).encode() == rows
    merged = json.loads(driver.report.read_text())["report"]
    assert merged["table"]["numErrorsTotal"] == 0
    (column,) = [c for c in merged["columns"] if c["recordedErrors"]]
    assert [e["location"] for e in column["recordedErrors"]] == [{"row": 22, "column": 0}]


@pytest.mark.parametrize("bounds, passes", [
    ({"atLeast": 30, "atMost": 30}, True),
    ({"atLeast": 31}, False),
    ({"atMost": 29}, False),
])
def test_row_count_rules_are_judged_over_the_whole_dataset(driver, bounds, passes):
    data = "".join("{},n\n".format(i) for i in range(30)).encode()
    result = driver.run(data, config(ID_NAME, {"numRows": bounds}), chunk_size=40)
    assert result.returncode == 0, result.stdout + result.stderr
    assert len(driver.chunks()) > 3
    merged = json.loads(driver.report.read_text())["report"]
    assert merged["outcome"] == ("PASSED" if passes else "FAILED")
    expected = [] if passes else [{"code": "INVALID_NUMBER_OF_ROWS",
                                   "message": "File does not have the correct number of rows"}]
    assert merged["table"] == {"recordedErrors": expected, "numErrorsTotal": len(expected)}


def test_a_failing_chunk_fails_the_run(driver):
    lines = ["{},n".format(i) for i in range(30)]
    lines[12] = "__validator_crash__"
    result = driver.run(("\n".join(lines) + "\n").encode(), config(ID_NAME), chunk_size=30)
    assert result.returncode != 0
    assert "Error during validation" in result.stdout


def test_chunked_run_needs_a_memory_figure(driver):
    data = "".join("{},n\n".format(i) for i in range(10)).encode()
    result = driver.run(data, config(ID_NAME), chunk_size=20, memory=None)
    assert result.returncode == 1
    assert "Cannot determine available memory" in result.stdout
    assert driver.chunks() == []


def expected_parallelism(driver, memory, chunk_size):
    # The driver counts the cores it may run on, which a CPU affinity mask
    # (taskset, a container's cpuset) can make fewer than the machine has.
    processors = len(os.sched_getaffinity(0)) // (2 if driver.generation == "v1" else 1) - 1
    return max(1, min((memory - 64 * 2**20) // (128 * 2**20 + chunk_size), processors, 12))


def test_parallelism(driver):
    data = "".join("{},n\n".format(i) for i in range(10)).encode()
    result = driver.run(data, config(ID_NAME), chunk_size=20, memory=str(8 * GIB))
    assert result.returncode == 0, result.stderr
    expected = expected_parallelism(driver, 8 * GIB, 20)
    assert "Parallelism is {}\n".format(expected) in result.stdout
    # cgroup v2 without a limit: the memory the machine has available
    driver.validator_log.unlink()
    result = driver.run(data, config(ID_NAME), chunk_size=20, memory="max\n")
    assert result.returncode == 0, result.stdout + result.stderr
    expected = expected_parallelism(driver, MEM_AVAILABLE, 20)
    assert "Parallelism is {}\n".format(expected) in result.stdout
    assert json.loads(driver.report.read_text())["report"]["outcome"] == "PASSED"
    assert "".join(driver.chunks()).encode() == data
    # a memory figure below one worker still validates, with one worker
    result = driver.run(data, config(ID_NAME), chunk_size=20, memory=str(200 * 2**20))
    assert result.returncode == 0, result.stderr
    assert "Parallelism is 1\n" in result.stdout


# (cgroup file, its text, the memory that bounds the workers)
MEMORY_FIGURES = {
    # no limit, however written: the memory the machine has available
    "cgroup v2 without a limit": ("memory.max", "max\n", MEM_AVAILABLE),
    "cgroup v1 without a limit": ("memory/memory.limit_in_bytes", "9223372036854771712\n",
                                  MEM_AVAILABLE),
    "above the machine's memory": ("memory.max", "{}\n".format(MEM_TOTAL + 1), MEM_AVAILABLE),
    # a limit up to the machine's memory is one
    "the machine's memory": ("memory/memory.limit_in_bytes", "{}\n".format(MEM_TOTAL), MEM_TOTAL),
    "cgroup v2 limit": ("memory.max", "{}\n".format(900 * MIB), 900 * MIB),
    "cgroup v1 limit": ("memory/memory.limit_in_bytes", "{}\n".format(400 * MIB), 400 * MIB),
}


@pytest.mark.parametrize("case", MEMORY_FIGURES)
def test_parallelism_reads_no_limit_alike_in_cgroup_v1_and_v2(driver, case):
    # 600,000 kB available: (585.9 MiB - 64 MiB) / 192 MiB gives 4 workers;
    # a limit of 900 MiB 6, one of 400 MiB 2, and the machine's 16 GiB as
    # many as the processors allow (up to 12).
    limit_file, text, memory = MEMORY_FIGURES[case]
    data = "".join("{},n\n".format(i) for i in range(10)).encode()
    result = driver.run(data, config(ID_NAME), chunk_size=20, memory=text, limit_file=limit_file)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "Parallelism is {}\n".format(expected_parallelism(driver, memory, 20)) in result.stdout
    assert json.loads(driver.report.read_text())["report"]["outcome"] == "PASSED"


def test_merges_every_64_results(root, tmp_path, monkeypatch):
    driver = Driver("v7", root, tmp_path, monkeypatch)
    data = "".join("{},n\n".format(i) for i in range(130)).encode()
    result = driver.run(data, config(ID_NAME), chunk_size=5)
    assert result.returncode == 0, result.stderr
    assert len(driver.chunks()) == 130
    assert [line for line in result.stdout.splitlines() if line.startswith("Merge high=")] == [
        "Merge high=64", "Merge high=128"]
    merged = json.loads(driver.report.read_text())["report"]
    assert merged["outcome"] == "PASSED"
    leftovers = sorted(p.name for p in (root / "tmp").iterdir())
    assert leftovers == ["chunk_config.json", "chunk_count", "filter.sh", "merge.sh",
                         "merge_low_watermark", "merge_row_offset", "result", "run.sh", "task"]
    assert json.loads((root / "output" / "types").read_text())["columns"][0]["type"] == "int64"


# The queues set up by hand, a token carrying the full configuration: each
# piece goes through filter.sh without a row count, and merge.sh gets only the
# report, types and runner paths.
BY_HAND = r"""
set -euo pipefail
tmp="$TZR_TEST_ROOT/tmp"
mkfifo "$tmp/task" "$tmp/result"
exec 3<>"$tmp/task" 4<>"$tmp/result"
echo "$1 $2" >&3
bash "$tmp/filter.sh" < "$3"
bash "$tmp/filter.sh" < "$4"
echo "chunk_count $(cat "$tmp/chunk_count")" >&4
bash "$tmp/merge.sh" "$5" "$6" "$7"
"""


@pytest.mark.parametrize("generation", ["v1", "v2", "v3"])
def test_filter_and_merge_called_with_their_own_arguments(generation, root, tmp_path,
                                                          monkeypatch):
    driver = Driver(generation, root, tmp_path, monkeypatch)
    driver.config.write_text(json.dumps(config(ID_NAME, {"numRows": {"atLeast": 3}})))
    first, second = root / "input" / "piece_1", root / "input" / "piece_2"
    first.write_text("0,a\n1,b\n2,c\n")
    second.write_text("3,d\nbad,e\n")
    program = VALIDATE
    if generation == "v1":
        program = root / "input" / "validate.wasm"
        program.write_text("(module)")
    script = tmp_path / "by_hand.sh"
    script.write_text(BY_HAND)
    result = run(["bash", script, program, driver.config, first, second, driver.report,
                  driver.types, runner(generation)], root,
                 extra_env={"FAKE_VALIDATOR_LOG": str(driver.validator_log)}, timeout=180)
    assert result.returncode == 0, result.stdout + result.stderr
    assert driver.chunks() == ["0,a\n1,b\n2,c\n", "3,d\nbad,e\n"]
    merged = json.loads(driver.report.read_text())["report"]
    # row 1 of the second piece follows the 3 lines of the first
    (column,) = [c for c in merged["columns"] if c["recordedErrors"]]
    assert column["recordedErrors"][0]["location"] == {"row": 4, "column": 0}
    # the table rules went with each piece (the second is short); merge.sh
    # judged none of its own (the 5 rows would pass)
    assert merged["table"]["numErrorsTotal"] == 1
    assert merged["outcome"] == "FAILED"
    assert driver.types.exists()


# The merge steps, run in-process ------------------------------------------

def chunk_report(column_errors=(), schema_errors=(), table_errors=(), outcome="PASSED",
                 invalid=0, totals=None):
    columns = {}
    for column, row in column_errors:
        entry = columns.setdefault(column, {"column": column, "recordedErrors": [],
                                            "numErrorsTotal": 0})
        entry["recordedErrors"].append({"code": "EMPTY_CELL", "message": "Cell contains no value",
                                        "location": {"row": row, "column": column}})
        entry["numErrorsTotal"] += 1
    for column, total in (totals or {}).items():
        columns.setdefault(column, {"column": column, "recordedErrors": [], "numErrorsTotal": 0})
        columns[column]["numErrorsTotal"] = total
    return {"version": "v0", "report": {
        "columns": list(columns.values()),
        "schema": {"recordedErrors": [{"code": "TOO_MANY_COLUMNS_PROVIDED", "row": r}
                                      for r in schema_errors],
                   "numErrorsTotal": len(schema_errors)},
        "table": {"recordedErrors": [{"code": c, "message": "m"} for c in table_errors],
                  "numErrorsTotal": len(table_errors)},
        "outcome": outcome, "numInvalidRowsTotal": invalid}}


@pytest.fixture
def merger(root, monkeypatch):
    return load_runner("v7", monkeypatch, root)


def test_merge_single_shifts_rows_and_bounds_the_lists(merger):
    current = merger.empty_report()
    first = chunk_report(column_errors=[(1, r) for r in range(300)], schema_errors=[3],
                         outcome="FAILED", invalid=300)
    merger.merge_single(current, first, 0)
    second = chunk_report(column_errors=[(0, r) for r in range(250)] + [(1, 5)],
                          schema_errors=list(range(600)), table_errors=["X"], invalid=7)
    second["report"]["outcome"] = "PASSED"
    merger.merge_single(current, second, 1000)
    third = chunk_report(totals={4: 9})
    merger.merge_single(current, third, 2000)

    merged = current["report"]
    assert [c["column"] for c in merged["columns"]] == [1, 0, 4]
    by_column = {c["column"]: c for c in merged["columns"]}
    # 300 from the first chunk, then 199 more: 499 in all, chunk order first
    assert len(by_column[1]["recordedErrors"]) == 300
    assert len(by_column[0]["recordedErrors"]) == 199
    assert by_column[0]["recordedErrors"][0]["location"]["row"] == 1000
    assert by_column[0]["numErrorsTotal"] == 250
    assert by_column[1]["numErrorsTotal"] == 301
    # a column first met after the bound still gets its entry and total
    assert by_column[4] == {"column": 4, "recordedErrors": [], "numErrorsTotal": 9}
    assert len(merged["schema"]["recordedErrors"]) == 499
    assert merged["schema"]["recordedErrors"][1]["row"] == 1000
    assert merged["schema"]["numErrorsTotal"] == 601
    assert merged["table"]["recordedErrors"] == [{"code": "X", "message": "m"}]
    assert merged["outcome"] == "FAILED"
    assert merged["numInvalidRowsTotal"] == 307


def test_merge_result_merges_strictly_in_chunk_order(merger, root):
    tmp = root / "tmp"

    def finish(chunk, rows, report):
        (tmp / "output_{}.json".format(chunk)).write_text(json.dumps(report))
        (tmp / "row_count_{}".format(chunk)).write_text("{}\n".format(rows))
        (tmp / "types_{}".format(chunk)).write_text("types of {}".format(chunk))
        (tmp / "finished_{}".format(chunk)).write_text("")

    finish(2, 5, chunk_report(column_errors=[(0, 1)], invalid=1))
    merger.merge_result("2")
    assert json.loads((tmp / "merge_low_watermark").read_text()) == 0
    assert json.loads((tmp / "merge_current").read_text()) == merger.empty_report()

    finish(1, 10, chunk_report())
    merger.merge_result("2")
    assert json.loads((tmp / "merge_low_watermark").read_text()) == 2
    assert json.loads((tmp / "merge_row_offset").read_text()) == 15
    merged = json.loads((tmp / "merge_current").read_text())["report"]
    assert merged["columns"][0]["recordedErrors"][0]["location"]["row"] == 11
    assert (tmp / "merge_types").read_text() == "types of 2"
    assert not any(p.name.startswith(("output_", "row_count_", "types_", "finished_"))
                   for p in tmp.iterdir())


@pytest.mark.parametrize("data, numbered", [
    (b"", b""),
    (b"a,b", b"0,a,b"),
    (b"a\r\n\r\nb\r\n", b"0,a\r\n\r\n1,b\r\n"),
    (b'"x\n\ny",1\nz,"q""\n"\n', b'0,"x\n\ny",1\n1,z,"q""\n"\n'),
    (b'ab"c,d\ne\n', b'0,ab"c,d\n1,e\n'),  # a quote inside a field is plain text
    (b'"open\nnever closed\n', b'0,"open\nnever closed\n'),
])
def test_numbering_marks_records_and_strips_back(merger, tmp_path, data, numbered):
    source, copy, back = tmp_path / "in", tmp_path / "numbered", tmp_path / "back"
    source.write_bytes(data)
    merger.number_records(str(source), str(copy))
    assert copy.read_bytes() == numbered
    merger.strip_numbers(str(copy), str(back))
    assert back.read_bytes() == data
