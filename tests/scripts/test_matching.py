"""The matching and filter scripts of matching nodes, run for real."""

import csv
import importlib.util
import json
import math

import pytest

pytest.importorskip("pandas", reason="install tests/scripts_requirements.txt")

from script_helpers import ASSETS, DOUBLES, read_json, run_python  # noqa: E402

MATCH = ASSETS / "matching" / "match.py"
FILTER = ASSETS / "matching" / "match_filter.py"


def eq(left, right):
    return {"==": [{"var": left}, {"var": right}]}


def write_config(root, query, paths=("A", "B")):
    config = {"query": query, "round": 100, "epsilon": 1, "sensitivity": 10,
              "dependency_paths": list(paths)}
    (root / "input" / "matching_node_config.json").write_text(json.dumps(config))


def write_raw(root, name, text):
    (root / "input" / name).write_text(text)


def write_table(root, name, columns, rows):
    """A table input: dataset.csv without header and a types schema
    (the layout of the utility package's double)."""
    folder = root / "input" / name
    folder.mkdir()
    with open(folder / "dataset.csv", "w", newline="") as f:
        csv.writer(f).writerows(rows)
    (folder / "types").write_text(json.dumps(
        {"columns": [{"name": n, "type": t} for n, t in columns]}))


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def read_table(folder):
    types = read_json(folder / "types")["columns"]
    return [(c["name"], c["type"]) for c in types], read_rows(folder / "dataset.csv")


def run_match(root):
    return run_python(MATCH, root)


def assert_noisy_counts(rows):
    for row in rows:
        assert int(row[2]) % 100 == 0, row


def test_single_equality_joins_unique_keys_and_writes_statistics(root):
    write_raw(root, "A", "id,name,score\n1,ann,10\n2,bob,\n3,,30\n,dan,40\n")
    write_table(root, "B", [("id", "int64"), ("city", "string"), ("name", "string")],
                [["1", "Rome", "x"], ["3", "Oslo", "y"], ["4", "Lima", "z"], ["", "Nowhere", "w"]])
    write_config(root, eq("a.id", "b.id"))
    result = run_match(root)
    assert result.returncode == 0, result.stderr

    columns, rows = read_table(root / "output")
    # "id" and "name" are in both inputs: suffixed with the table names;
    # B's integer column stays an integer column.
    assert columns == [("id_a", "string"), ("name_a", "string"), ("score", "string"),
                       ("id_b", "int64"), ("city", "string"), ("name_b", "string")]
    assert rows == [["1", "ann", "10", "1", "Rome", "x"], ["3", "", "30", "3", "Oslo", "y"]]

    assert read_rows(root / "output" / "a_statistics.csv") == [
        ["", "Number of rows", "4"],
        ["id", "Number of unique keys", "3"],
        ["id", "Number of keys without NULLs", "3"],
        ["Compound Key 1 (id)", "Number of compound keys without NULLs", "3"],
    ]
    assert read_rows(root / "output" / "b_statistics.csv")[0] == ["", "Number of rows", "4"]
    # CSV rows end with CR LF
    assert (root / "output" / "a_statistics.csv").read_bytes().endswith(b"3\r\n")

    stats = read_rows(root / "output" / "results_statistics.csv")
    assert [row[:2] for row in stats] == [
        ["", "Approx. number of rows"],
        ["Group 1 (id=id)", "Approx. number of result rows matched by this condition"],
    ]
    assert_noisy_counts(stats)


def test_or_of_two_equalities_is_a_waterfall(root):
    # Row 1 matches by email and by phone: it is matched once, by group 1.
    # Row 2 has no email on A's side: it is matched by phone in group 2.
    # Row 3 has null keys on both sides: never matched.
    write_raw(root, "Left", "email,phone,v\ne1,p1,x\n,p2,y\n,,z\n")
    write_raw(root, "Right", "mail,tel,w\ne1,p1,X\ne9,p2,Y\n,,Z\n")
    write_config(root, {"or": [eq("l.email", "r.mail"), eq("l.phone", "r.tel")]},
                 paths=("Left", "Right"))
    result = run_match(root)
    assert result.returncode == 0, result.stderr

    _, rows = read_table(root / "output")
    assert rows == [["e1", "p1", "x", "e1", "p1", "X"], ["", "p2", "y", "e9", "p2", "Y"]]
    stats = read_rows(root / "output" / "results_statistics.csv")
    assert [row[0] for row in stats] == ["", "Group 1 (email=mail)", "Group 2 (phone=tel)"]
    assert_noisy_counts(stats)
    assert read_rows(root / "output" / "left_statistics.csv") == [
        ["", "Number of rows", "3"],
        ["email", "Number of unique keys", "1"],
        ["email", "Number of keys without NULLs", "1"],
        ["phone", "Number of unique keys", "2"],
        ["phone", "Number of keys without NULLs", "2"],
        ["Compound Key 1 (email)", "Number of compound keys without NULLs", "1"],
        ["Compound Key 2 (phone)", "Number of compound keys without NULLs", "2"],
    ]


def test_and_stage_needs_every_pair_and_null_parts_never_match(root):
    write_raw(root, "A", "x,y\n1,1\n1,2\n2,\n")
    write_raw(root, "B", "u,v\n1,1\n1,3\n2,\n")
    write_config(root, {"and": [eq("a.x", "b.u"), {"and": [eq("a.y", "b.v")]}]})
    result = run_match(root)
    assert result.returncode == 0, result.stderr
    _, rows = read_table(root / "output")
    assert rows == [["1", "1", "1", "1"]]
    stats = read_rows(root / "output" / "results_statistics.csv")
    assert stats[1][0] == "Group 1 (x=u AND y=v)"
    assert read_rows(root / "output" / "a_statistics.csv")[-1] == [
        "Compound Key 1 (x,y)", "Number of compound keys without NULLs", "2"]


@pytest.mark.parametrize("a_text, message", [
    ("id\n1\n1\n2\n", "Table A, Group (id) included non-unique values."),
    ("id\n\n\n", "Table A, Group (id) has no unique values"),
])
def test_uniqueness_failures(root, a_text, message):
    write_raw(root, "A", a_text)
    write_raw(root, "B", "id\n1\n")
    write_config(root, eq("a.id", "b.id"))
    result = run_match(root)
    assert result.returncode != 0
    assert message in result.stderr
    assert not (root / "output" / "a_statistics.csv").exists()


def test_uniqueness_of_an_and_group_is_judged_on_the_combination(root):
    # (1,1) and (1,2) are distinct pairs although x repeats; the row with an
    # empty y is dropped from the check.
    write_table(root, "Mixed", [("x", "int64"), ("y", "string")], [["1", "a"], ["1", "b"], ["1", ""]])
    write_raw(root, "B", "x,y\n1,a\n")
    write_config(root, {"and": [eq("m.x", "b.x"), eq("m.y", "b.y")]}, paths=("Mixed", "B"))
    result = run_match(root)
    assert result.returncode == 0, result.stderr
    columns, rows = read_table(root / "output")
    assert columns[0] == ("x_mixed", "int64")
    assert rows == [["1", "a", "1", "a"]]


@pytest.mark.parametrize("query, key", [
    ({"xor": [eq("a.id", "b.id")]}, "xor"),
    ({"var": "a.id"}, "var"),
    ({"or": [{"or": [eq("a.id", "b.id")]}]}, "or"),
    ({"and": [{"not": []}]}, "not"),
])
def test_unsupported_operation(root, query, key):
    write_raw(root, "A", "id\n1\n")
    write_raw(root, "B", "id\n1\n")
    write_config(root, query)
    result = run_match(root)
    assert result.returncode != 0
    assert "Unsupported operation " + key in result.stderr


def test_unreadable_config(root):
    write_raw(root, "A", "id\n1\n")
    write_raw(root, "B", "id\n1\n")
    (root / "input" / "matching_node_config.json").write_text("{not json")
    result = run_match(root)
    assert result.returncode != 0
    assert "Failed to parse JSON config for Match node" in result.stderr


@pytest.mark.parametrize("case", ["one input", "three inputs", "missing path", "missing column"])
def test_failures_without_a_message_of_their_own(root, case):
    write_raw(root, "A", "id\n1\n")
    write_raw(root, "B", "id\n1\n")
    write_raw(root, "C", "id\n1\n")
    paths = {"one input": ("A",), "three inputs": ("A", "B", "C"),
             "missing path": ("A", "Z"), "missing column": ("A", "B")}[case]
    query = eq("a.id", "b.nope") if case == "missing column" else eq("a.id", "b.id")
    write_config(root, query, paths=paths)
    result = run_match(root)
    assert result.returncode != 0
    assert not (root / "output" / "results_statistics.csv").exists()


def test_dry_run_writes_only_the_schema(root):
    write_raw(root, "A", "")
    write_table(root, "B", [("id", "int64"), ("city", "string")], [])
    (root / "input" / "B" / "dataset.csv").write_text("")
    # a raw empty file has no columns; use a second table to see renaming
    write_table(root, "C", [("id", "int64"), ("x", "string")], [])
    write_config(root, eq("b.id", "c.id"), paths=("B", "C"))
    result = run_match(root)
    assert result.returncode == 0, result.stderr
    columns, rows = read_table(root / "output")
    assert columns == [("id_b", "int64"), ("city", "string"), ("id_c", "int64"), ("x", "string")]
    assert rows == []
    assert sorted(p.name for p in (root / "output").iterdir()) == ["dataset.csv", "types"]


def test_dry_run_ignores_the_query(root):
    write_raw(root, "A", "")
    write_raw(root, "B", "")
    write_config(root, {"xor": []})
    result = run_match(root)
    assert result.returncode == 0, result.stderr
    assert (root / "output" / "dataset.csv").read_text() == ""


def test_large_match_publishes_rounded_counts(root):
    ids = "".join("{}\n".format(i) for i in range(300))
    write_raw(root, "A", "id\n" + ids)
    write_raw(root, "B", "id\n" + ids)
    write_config(root, eq("a.id", "b.id"))
    result = run_match(root)
    assert result.returncode == 0, result.stderr
    stats = read_rows(root / "output" / "results_statistics.csv")
    assert_noisy_counts(stats)
    assert 100 <= int(stats[0][2]) <= 500
    assert len(read_table(root / "output")[1]) == 300


@pytest.fixture
def match_module(monkeypatch):
    monkeypatch.syspath_prepend(str(DOUBLES))
    spec = importlib.util.spec_from_file_location("match_under_test", MATCH)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_geometric_draws_count_trials_up_to_the_first_success(match_module):
    p = 1 - math.exp(-1 / 10)
    draws = [match_module.geometric(p) for _ in range(20000)]
    assert min(draws) >= 1
    assert 10.0 < sum(draws) / len(draws) < 11.0  # mean 1/p = 10.5


def test_noise_rounds_halves_to_even_and_varies(match_module):
    config = {"round": 100, "epsilon": 1, "sensitivity": 10}
    seen = {match_module.noisy(250, config) for _ in range(300)}
    assert seen <= {100, 200, 300, 400}
    assert {200, 300} <= seen


def test_noisy_rounds_halves_to_the_even_multiple(match_module, monkeypatch):
    monkeypatch.setattr(match_module, "geometric", lambda p: 1)  # noise 0
    config = {"round": 100, "epsilon": 1, "sensitivity": 10}
    assert [match_module.noisy(v, config) for v in (0, 49, 50, 150, 250, 251, 350)] == [
        0, 0, 0, 200, 200, 300, 400]


def test_filter_copies_everything_but_dataset_csv(root):
    results = root / "input" / "match_results"
    (results / "nested").mkdir(parents=True)
    (results / "dataset.csv").write_text("secret rows\n")
    (results / "types").write_text("{}")
    (results / "a_statistics.csv").write_text("stats\r\n")
    (results / "nested" / "dataset.csv").write_text("more rows\n")
    (results / "nested" / "keep.txt").write_text("keep")
    (root / "output" / "nested").mkdir()
    (root / "output" / "nested" / "existing").write_text("there before")

    result = run_python(FILTER, root)
    assert result.returncode == 0, result.stderr
    found = sorted(str(p.relative_to(root / "output")) for p in (root / "output").rglob("*"))
    assert found == ["a_statistics.csv", "nested", "nested/existing", "nested/keep.txt", "types"]
    assert (root / "output" / "a_statistics.csv").read_bytes() == b"stats\r\n"
