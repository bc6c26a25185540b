"""One reading of a participant's CSV file for every engine: the package's
reader (which the SQLite engine and every other reader of the package go
through) and the five Spark ingestions give the same values from the same
file, or the Spark ingestion refuses the file with the package's safe
error (test_media_insights_csv_files runs rooms of both engines on the same
files)."""

import importlib
import logging
import sqlite3

import pandas as pd
import pytest
from media_fixtures import needs_spark

BOM = "\ufeff"


def _write(path, content):
    path.write_bytes(content.encode("utf-8") if isinstance(content, str) else content)
    return str(path)


# The package's reader ----------------------------------------------------------------

@pytest.mark.parametrize("content, rows", [
    (BOM + "u1,a\nu2,b\n", [["u1", "a"], ["u2", "b"]]),
    (BOM + '"u1",a\r\nu2,b\r\n', [["u1", "a"], ["u2", "b"]]),
    # Anywhere but at the very start of the file the mark is data.
    ("u1,a\n" + BOM + "u2," + BOM + "b\n", [["u1", "a"], [BOM + "u2", BOM + "b"]]),
    ("\n" + BOM + "u1,a\n", [[BOM + "u1", "a"]]),
    (BOM + BOM + "u1,a\n", [[BOM + "u1", "a"]]),
], ids=["before a value", "before a quote", "in later rows", "after an empty line", "twice"])
def test_a_byte_order_mark_that_starts_the_file_is_no_part_of_the_first_value(package, tmp_path,
                                                                               content, rows):
    path = _write(tmp_path / "segments", content)
    reader = package["input_files"]
    assert list(reader.csv_rows(path, "segments", ["text", "text"])) == rows
    assert list(reader.csv_rows(path, "segments")) == rows
    assert list(package["db"].read_csv_rows(path, 2, "segments")) == rows
    with sqlite3.connect(":memory:") as connection:
        assert package["db"].import_csv(connection, path, "raw", ["user_id", "segment"],
                                        "segments") == len(rows)
        assert connection.execute("SELECT user_id, segment FROM raw").fetchall() == \
            [tuple(r) for r in rows]


def test_the_sqlite_engine_ingests_the_first_user_without_the_mark(package, tmp_path):
    # A file saved with a byte-order mark: the first user is "u1", found by
    # every later join on user ids.
    segments = _write(tmp_path / "segments", BOM + "u1,sports\nu2,music\n")
    embeddings = _write(tmp_path / "embeddings", BOM + "u1,news,0.5\nu2,news,1.5\n")
    ingest = importlib.import_module("vx_media_dcr.sqlite.ingest")
    paths = importlib.import_module("vx_media_dcr.common.paths").NodePaths
    out = tmp_path / "out"
    out.mkdir()
    node = paths(output_dir=str(out), temp_dir=str(tmp_path / "scratch"))
    ingest.ingest_segments(node, segments)
    ingest.ingest_embeddings(node, embeddings)
    with sqlite3.connect(out / "segments.db") as db:
        assert db.execute("SELECT user_id FROM segments ORDER BY user_id").fetchall() == [
            ("u1",), ("u2",)]
    with sqlite3.connect(out / "embeddings.db") as db:
        assert db.execute("SELECT user_id, e0 FROM embeddings ORDER BY user_id").fetchall() == [
            ("u1", 0.5), ("u2", 1.5)]
    assert package["embeddings"].num_embeddings_of_csv(embeddings) == 1


def test_a_character_cut_short_at_the_end_of_the_file_is_refused(package, tmp_path):
    # Spark would read the lone byte as a replacement character.
    path = _write(tmp_path / "matching", b"u1,a\nu2,b\xc3")
    with pytest.raises(package["error"]) as error:
        list(package["input_files"].csv_rows(path, "matching", ["text", "text"]))
    assert error.value.safe_str() == "Row 2 of the matching file is not UTF-8 text"


# What the Spark ingestions are told about a file ---------------------------------------

@pytest.mark.parametrize("content, multi_line", [
    ("u1,a\nu2,b\n", False),
    ("u1,a\r\nu2,b\r\n", False),
    ('u1,"a,b"\nu2,"say ""hi"""\nu3,"c\\"\n', False),
    # Line feeds of both kinds end rows read line by line.
    ("u1,a\nu2,b\r\nu3,c\n", False),
    ('u1,a\nu2,b\nu3,"c\nd"\n', True),
    ('u1,a\r\nu2,"b\nc"\r\nu3,d\r\n', True),
    ('u1,"a\n\nb"\n\nu2,c\n', True),
], ids=["plain", "crlf", "quoted", "mixed line ends", "last row spans lines",
        "line feed in a crlf file", "empty line in a value"])
def test_the_check_tells_whether_spark_must_read_the_file_whole(package, tmp_path, content, multi_line):
    path = _write(tmp_path / "segments", content)
    layout = package["input_files"].check_csv_for_spark(path, "segments", ["text", "text"])
    assert layout.multi_line is multi_line
    assert layout.rows == len(list(package["input_files"].csv_rows(path, "segments", ["text"] * 2)))


ONLY_SPARK = "which Spark does not read as written"


@pytest.mark.parametrize("content, kinds, row, problem", [
    ('u1,a\nu2,"b\\"c"\n', 2, 2, "has text after the closing quote of a value"),
    ('u1,"a" \n', 2, 1, "has text after the closing quote of a value"),
    ('u1,a\nu2,"b\n', 2, 2, "has a quoted value without its closing quote"),
    ('u1,"a\rb"\n', 2, 1, "holds a carriage return inside a quoted value"),
    ('u1,a\r\nu2,"b\r\nc"\r\n', 2, 2, "holds a carriage return inside a quoted value"),
    ('u1,"a\x00"\n', 2, 1, "holds a NUL character inside a quoted value"),
    (BOM + BOM + "u1,a\n", 2, 1, "starts with a second byte-order mark"),
    ("u1,a\n" + BOM + "u2,b\n", 2, 2, "starts with a byte-order mark"),
    ('u1,"a\nb"\nu2,c\r\nu3,d\n', 2, 2,
     "ends in another line break than the file's first line, in a file whose values span lines"),
    ('u1,"a\nb"\r\nu2,c\r\n', 2, 1,
     "ends in another line break than the file's first line, in a file whose values span lines"),
    ("u1,s,0.5\nu2,s,\u0661\u0662\n", 3, 2, "holds a number in digits other than ASCII in column 3"),
], ids=["escaped quote", "space after quote", "unclosed quote", "carriage return", "quoted crlf",
        "nul", "second mark", "mark on a later row", "crlf after lf", "crlf after a value's lf",
        "arabic digits"])
def test_what_spark_would_read_otherwise_is_refused_there_only(package, tmp_path, content, kinds, row,
                                                              problem):
    path = _write(tmp_path / "embeddings", content)
    kinds = ["text", "text"] if kinds == 2 else ["text", "text", "number"]
    reader = package["input_files"]
    # The package's reader, and so the SQLite engine, reads the file.
    assert reader.check_csv(path, "embeddings", kinds) >= 1
    with pytest.raises(package["error"]) as error:
        reader.check_csv_for_spark(path, "embeddings", kinds)
    assert error.value.safe_str() == f"Row {row} of the embeddings file {problem}, {ONLY_SPARK}"


# The five Spark ingestions ------------------------------------------------------------

# Each ingestion: its call, the Parquet dataset it writes and the values that
# follow the second column in each row of its file.
INGESTIONS = {
    "matching": (lambda vx, ss, node, path: vx.ingest_matching(ss, node, csv_path=path),
                 "matching.parquet", []),
    "segments": (lambda vx, ss, node, path: vx.ingest_segments(ss, node, csv_path=path),
                 "segments.parquet", []),
    "demographics": (lambda vx, ss, node, path: vx.ingest_demographics(ss, node, csv_path=path),
                     "demographics.parquet", ["f"]),
    "embeddings": (lambda vx, ss, node, path: vx.ingest_embeddings(ss, node, csv_path=path),
                   "embeddings.parquet", ["0.5", "-1e-3"]),
    "audiences": (lambda vx, ss, node, path: vx.ingest_audiences(ss, node, path=path),
                  "audiences.parquet", []),
}

# Each kind of value: the file's rows as text (their first two values; the
# rest of the row is appended) and the rows the csv module reads from them.
KINDS = {
    "quoted line break": (['u1,"a@x.com\nb@x.com"', "u2,c@x.com"],
                          [["u1", "a@x.com\nb@x.com"], ["u2", "c@x.com"]]),
    "doubled quote": (['u1,"say ""hi"""', '"u""2",""""'],
                      [["u1", 'say "hi"'], ['u"2', '"']]),
    "backslash before a quote": (['u1,"a\\""b"', 'u2,"c:\\"', "u3,d\\"],
                                 [["u1", 'a\\"b'], ["u2", "c:\\"], ["u3", "d\\"]]),
    "byte-order mark": ([BOM + "u1,a", "u2,b"], [["u1", "a"], ["u2", "b"]]),
}


def _file(rows, rest):
    """The file of `rows` (text), each followed by the values `rest`."""
    return "".join(row + "".join("," + v for v in rest) + "\n" for row in rows)


@pytest.fixture
def package_log():
    """The package log's messages while a test runs."""
    records = []
    handler = logging.Handler()
    handler.emit = lambda record: records.append(record.getMessage())
    logger = logging.getLogger("vx-media-dcr")
    logger.addHandler(handler)
    yield records
    logger.removeHandler(handler)


def _ingest(vx, spark, tmp_path, dataset, content):
    call, name, _ = INGESTIONS[dataset]
    out = tmp_path / "out"
    out.mkdir()
    path = _write(tmp_path / ("dataset.csv" if dataset == "audiences" else dataset), content)
    call(vx, spark, vx.NodePaths(output_dir=str(out), temp_dir=str(tmp_path)), path)
    return path, out, name


@needs_spark
@pytest.mark.parametrize("kind", list(KINDS))
@pytest.mark.parametrize("dataset", list(INGESTIONS))
def test_every_spark_ingestion_reads_each_value_as_the_package_reader(vx, spark, tmp_path, package_log,
                                                                      dataset, kind):
    text, expected = KINDS[kind]
    rest = INGESTIONS[dataset][2]
    path, out, name = _ingest(vx, spark, tmp_path, dataset, _file(text, rest))
    expected = [row + rest for row in expected]
    reader = importlib.import_module("vx_media_dcr.common.input_files")
    assert list(reader.csv_rows(path, dataset)) == expected
    frame = pd.read_parquet(out / name)
    if dataset == "embeddings":
        expected = [row[:2] + [float(v) for v in row[2:]] for row in expected]
    assert sorted(frame.values.tolist()) == sorted(expected)
    # Only a file whose values span lines is read by Spark in one task.
    spans = f"Values of the {dataset} file span lines: Spark reads it in one task"
    assert (spans in package_log) is (kind == "quoted line break")


@needs_spark
@pytest.mark.parametrize("dataset", list(INGESTIONS))
def test_every_spark_ingestion_refuses_a_quote_escaped_by_a_backslash(vx, spark, tmp_path, dataset):
    # The csv module reads "b\"c" as the value b\c" (a quoted b\, then c");
    # Spark would read b"c or "b\"c".
    rest = INGESTIONS[dataset][2]
    with pytest.raises(vx.MediaDcrError) as error:
        _ingest(vx, spark, tmp_path, dataset, _file(["u1,a", 'u2,"bb\\"cc"'], rest))
    assert error.value.safe_str() == (f"Row 2 of the {dataset} file has text after the closing "
                                      f"quote of a value, {ONLY_SPARK}")
    assert "bb" not in str(error.value) and "cc" not in str(error.value)
    assert sorted(p.name for p in (tmp_path / "out").iterdir()) == ["timer_report.csv"]
