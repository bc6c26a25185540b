"""The package's CSV reading and its limit on the length of one value: every
way in which the package reads a participant's CSV file refuses a value
longer than 131,072 characters with its safe error, naming the file, the row
and the problem, instead of ending in the CSV reader's own exception."""

import csv
import sqlite3

import pytest

LIMIT = 131072
TOO_LONG = "holds a value longer than 131072 characters"


def _import_csv(p, path, dataset):
    with sqlite3.connect(":memory:") as connection:
        return p["db"].import_csv(connection, path, "raw", ["user_id", "age", "gender"], dataset)


# Each entry point through which the package reads a CSV file: (name, call
# with (package, path, dataset), width of the rows it expects).
READERS = [
    ("csv_rows with kinds", lambda p, path, d: list(p["input_files"].csv_rows(path, d, ["text"] * 3)), 3),
    ("csv_rows, width of the first row", lambda p, path, d: list(p["input_files"].csv_rows(path, d)), 3),
    ("check_csv", lambda p, path, d: p["input_files"].check_csv(path, d, ["text"] * 3), 3),
    ("sqlite read_csv_rows", lambda p, path, d: list(p["db"].read_csv_rows(path, 3, d)), 3),
    ("sqlite import_csv", _import_csv, 3),
    ("embeddings check", lambda p, path, d: p["embeddings"].check_embeddings_csv(path, 1), 3),
]


def _rows(width, long_value):
    """Row 1 good, an empty line (not counted), row 2 with the long value in
    its second column, row 3 good."""
    good = ",".join(["u1", "1.5", "0.5"][:width])
    bad = ",".join(["u2", long_value, "0.5"][:width])
    return f"{good}\n\n{bad}\n{good}\n"


@pytest.mark.parametrize("name, read, width", READERS, ids=[r[0] for r in READERS])
def test_every_reader_refuses_an_over_long_value(package, tmp_path, name, read, width):
    path = tmp_path / "data.csv"
    dataset = "embeddings" if name.startswith("embeddings") else "demographics"
    # The value right at the limit is read like any other.
    path.write_text(_rows(width, "7" * LIMIT), encoding="utf-8")
    read(package, str(path), dataset)
    path.write_text(_rows(width, "7" * (LIMIT + 1)), encoding="utf-8")
    with pytest.raises(package["error"]) as error:
        read(package, str(path), dataset)
    assert error.value.safe_str() == f"Row 2 of the {dataset} file {TOO_LONG}"
    assert "777" not in str(error.value)


def test_the_embeddings_width_is_read_from_a_first_row_with_an_over_long_value(package, tmp_path):
    path = tmp_path / "embeddings"
    path.write_text("u1,s," + "1" * (LIMIT + 1) + "\n", encoding="utf-8")
    with pytest.raises(package["error"]) as error:
        package["embeddings"].num_embeddings_of_csv(str(path))
    assert error.value.safe_str() == f"Row 1 of the embeddings file {TOO_LONG}"


@pytest.mark.parametrize("content, message", [
    # A quoted value may hold line breaks; counted over all its lines.
    ("u1,a,b\nu2,\"" + "x\n" * (LIMIT // 2 + 1) + "\",c\n", f"Row 2 of the segments file {TOO_LONG}"),
    # A runaway quote takes the rest of the file into one value.
    ("u1,a,b\nu2,\"a,b\n" + "u3,a,b\n" * (LIMIT // 7 + 1), f"Row 2 of the segments file {TOO_LONG}"),
    # Rows that the reader gives up on for another reason.
    ("u1,a,b\nu2,a\rb,c\n", "Row 2 of the segments file is not well-formed CSV"),
], ids=["quoted over lines", "runaway quote", "carriage return"])
def test_values_the_reader_cannot_take_are_refused_with_the_row(package, tmp_path, content, message):
    path = tmp_path / "segments"
    path.write_text(content, encoding="utf-8", newline="")
    with pytest.raises(package["error"]) as error:
        package["input_files"].check_csv(str(path), "segments", ["text"] * 3)
    assert error.value.safe_str() == message


def test_the_limit_holds_whatever_the_process_wide_setting(package, tmp_path):
    # Any library in the process may raise the CSV reader's limit.
    previous = csv.field_size_limit(10 * LIMIT)
    try:
        path = tmp_path / "demographics"
        path.write_text(_rows(3, "7" * (LIMIT + 1)), encoding="utf-8")
        with pytest.raises(package["error"]) as error:
            package["input_files"].check_csv(str(path), "demographics", ["text"] * 3)
        assert error.value.safe_str() == f"Row 2 of the demographics file {TOO_LONG}"
    finally:
        csv.field_size_limit(previous)
