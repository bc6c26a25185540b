"""Row and table rules, the report's shape, totals and bounds."""
import json
import random

import pytest

from validator_helpers import column, config_of


def test_report_document(validate):
    # The whole report of a small failing table, byte for byte: members in
    # order, compact, rows and columns counted from 0.
    config = config_of(column("INTEGER", name="id"), column("EMAIL", True),
                       table={"uniqueness": {"uniqueKeys": [{"columns": [0]}]}})
    out = validate(config, "1,a@b.example\nx,\n1,c@d.example,extra\n")
    assert out.exit_code == 0
    assert out.report_bytes.decode() == (
        '{"version":"v0","report":{"columns":['
        '{"column":0,"recordedErrors":[{"code":"INVALID_INTEGER_FORMAT",'
        '"message":"Value \'x\' is not a valid integer",'
        '"location":{"row":1,"column":0}}],"numErrorsTotal":1},'
        '{"column":1,"recordedErrors":[],"numErrorsTotal":0}],'
        '"schema":{"recordedErrors":[{"code":"TOO_MANY_COLUMNS_PROVIDED",'
        '"message":"Row 2 has too many columns (configured columns: 2)","row":2}],"numErrorsTotal":1},'
        '"table":{"recordedErrors":[],"numErrorsTotal":0},'
        '"uniqueness":{"recordedErrors":[{"code":"DUPLICATE_VALUES","location":{"row":2,"columns":[0]}}],'
        '"numErrorsTotal":1},'
        '"outcome":"FAILED","numInvalidRowsTotal":2}}')


def test_passing_table(validate):
    config = config_of(column("INTEGER"), column("STRING", True), table={"allowEmpty": False})
    out = validate(config, "1,a\n2,\n")
    assert out.report == {
        "columns": [{"column": 0, "recordedErrors": [], "numErrorsTotal": 0},
                    {"column": 1, "recordedErrors": [], "numErrorsTotal": 0}],
        "schema": {"recordedErrors": [], "numErrorsTotal": 0},
        "table": {"recordedErrors": [], "numErrorsTotal": 0},
        "outcome": "PASSED",
        "numInvalidRowsTotal": 0,
    }


def test_row_width(validate):
    # Cells that a short or long row has are still checked against their
    # columns; a trailing comma is one more (empty) field.
    config = config_of(column("INTEGER"), column("INTEGER"), column("INTEGER", True))
    out = validate(config, "1,2,3\n1,2\nx\n1,2,3,4\n1,2,3,\n1,2,3\n")
    schema = out.report["schema"]
    assert schema["recordedErrors"] == [
        {"code": "NOT_ENOUGH_COLUMNS_PROVIDED",
         "message": "Row 1 has too few columns (configured columns: 3)",
         "row": 1},
        {"code": "NOT_ENOUGH_COLUMNS_PROVIDED",
         "message": "Row 2 has too few columns (configured columns: 3)",
         "row": 2},
        {"code": "TOO_MANY_COLUMNS_PROVIDED", "message": "Row 3 has too many columns (configured columns: 3)",
         "row": 3},
        {"code": "TOO_MANY_COLUMNS_PROVIDED", "message": "Row 4 has too many columns (configured columns: 3)",
         "row": 4},
    ]
    assert schema["numErrorsTotal"] == 4
    assert out.codes(0) == ["INVALID_INTEGER_FORMAT"]
    assert out.column(1)["numErrorsTotal"] == 0  # row 2 has no second cell to check
    assert out.report["numInvalidRowsTotal"] == 4
    assert out.report["outcome"] == "FAILED"


@pytest.mark.parametrize("table, data, expected", [
    ({"allowEmpty": False}, "", ["EMPTY_FILE"]),
    ({"allowEmpty": False}, "\n\r\n\n", ["EMPTY_FILE"]),  # empty lines hold no record
    ({"allowEmpty": False}, "a\n", []),
    ({"allowEmpty": True}, "", []),
    ({}, "", []),
    (None, "", []),
    ({"numRows": {"atLeast": 2}}, "a\n", ["INVALID_NUMBER_OF_ROWS"]),
    ({"numRows": {"atLeast": 2}}, "a\nb\n", []),
    ({"numRows": {"atMost": 2}}, "a\nb\n", []),
    ({"numRows": {"atMost": 2}}, "a\nb\nc\n", ["INVALID_NUMBER_OF_ROWS"]),
    ({"numRows": {"atLeast": 1, "atMost": 1}}, "a\nb\n", ["INVALID_NUMBER_OF_ROWS"]),
    ({"numRows": {"atLeast": 0, "atMost": 0}}, "", []),
    ({"allowEmpty": False, "numRows": {"atLeast": 1}}, "", ["EMPTY_FILE", "INVALID_NUMBER_OF_ROWS"]),
    ({"numRows": {}}, "a\n", []),
])
def test_table_rules(validate, table, data, expected):
    out = validate(config_of(column(), table=table), data)
    table_errors = out.report["table"]
    assert [e["code"] for e in table_errors["recordedErrors"]] == expected
    assert table_errors["numErrorsTotal"] == len(expected)
    messages = {"EMPTY_FILE": "File contained no records",
                "INVALID_NUMBER_OF_ROWS": "File does not have the correct number of rows"}
    assert [e["message"] for e in table_errors["recordedErrors"]] == [messages[c] for c in expected]
    assert out.report["outcome"] == ("FAILED" if expected else "PASSED")
    assert out.report["numInvalidRowsTotal"] == 0  # table errors belong to no row


def test_uniqueness(validate):
    # Later occurrences of a key are duplicates; empty values equal each other;
    # each unique key is judged on its own, in order.
    table = {"uniqueness": {"uniqueKeys": [{"columns": [0]}, {"columns": [1, 2]}]}}
    config = config_of(column("STRING", True), column("STRING", True), column("STRING", True), table=table)
    data = ("a,x,1\n"
            "b,x,2\n"
            "a,x,1\n"   # repeats row 0 under both keys
            ",y,\n"
            ",y,\n"     # empty values: repeats row 3 under both keys
            "c,\"x\",2\n"  # quoting does not change the value: repeats row 1's (x, 2)
            "d,x1,\n"   # (x1, "") differs from (x, 1)
            )
    out = validate(config, data)
    uniqueness = out.report["uniqueness"]
    assert uniqueness["recordedErrors"] == [
        {"code": "DUPLICATE_VALUES", "location": {"row": 2, "columns": [0]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 2, "columns": [1, 2]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 4, "columns": [0]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 4, "columns": [1, 2]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 5, "columns": [1, 2]}},
    ]
    assert uniqueness["numErrorsTotal"] == 5
    assert out.report["numInvalidRowsTotal"] == 3
    assert out.report["outcome"] == "FAILED"


def test_uniqueness_member_only_with_unique_keys(validate):
    for table in (None, {}, {"uniqueness": {"uniqueKeys": []}}):
        out = validate(config_of(column(), table=table), "a\na\n")
        assert "uniqueness" not in out.report
        assert out.report["outcome"] == "PASSED"
    out = validate(config_of(column(), table={"uniqueness": {"uniqueKeys": [{"columns": [0]}]}}), "a\nb\n")
    assert out.report["uniqueness"] == {"recordedErrors": [], "numErrorsTotal": 0}
    assert out.report["outcome"] == "PASSED"


def test_uniqueness_with_short_rows_and_keys_beyond_the_columns(validate):
    # A key column that a row lacks is a value of its own: equal to itself,
    # different from an empty value.
    table = {"uniqueness": {"uniqueKeys": [{"columns": [0, 1]}, {"columns": [5]}]}}
    config = config_of(column(), column("STRING", True), table=table)
    out = validate(config, "a\na\na,\n")
    assert out.report["uniqueness"]["recordedErrors"] == [
        {"code": "DUPLICATE_VALUES", "location": {"row": 1, "columns": [0, 1]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 1, "columns": [5]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 2, "columns": [5]}},
    ]


def test_recorded_errors_are_bounded_and_totals_keep_counting(validate):
    rows = 1234
    table = {"uniqueness": {"uniqueKeys": [{"columns": [1]}]}}
    config = config_of(column("INTEGER"), column("STRING"), column("STRING"), table=table)
    # Every row: a bad integer, a repeated key and a missing third cell.
    out = validate(config, "".join(f"x{i},same\n" for i in range(rows)))
    report = out.report
    cell_errors = report["columns"][0]
    assert cell_errors["numErrorsTotal"] == rows
    assert [e["location"]["row"] for e in cell_errors["recordedErrors"]] == list(range(500))
    assert cell_errors["recordedErrors"][499]["message"] == "Value 'x499' is not a valid integer"
    assert report["schema"]["numErrorsTotal"] == rows
    assert [e["row"] for e in report["schema"]["recordedErrors"]] == list(range(500))
    assert report["uniqueness"]["numErrorsTotal"] == rows - 1
    assert [e["location"]["row"] for e in report["uniqueness"]["recordedErrors"]] == list(range(1, 501))
    assert report["numInvalidRowsTotal"] == rows


def test_bound_is_per_list(validate):
    # Each column keeps its own 500; one column's errors do not crowd out another's.
    config = config_of(column("INTEGER"), column("INTEGER"))
    out = validate(config, "x,1\n" * 600 + "1,y\n")
    assert out.column(0)["numErrorsTotal"] == 600
    assert len(out.errors(0)) == 500
    assert out.errors(1) == [{"code": "INVALID_INTEGER_FORMAT", "message": "Value 'y' is not a valid integer",
                              "location": {"row": 600, "column": 1}}]
    assert out.report["numInvalidRowsTotal"] == 601


def test_messages_quote_cells_as_json_text(validate):
    # Quotes, backslashes and control characters end up as valid JSON text
    # in the report (a cell that is not UTF-8 is refused as such, unquoted).
    value = b'a"b\\c\td\x01e\xc3\xa9'
    out = validate(config_of(column("INTEGER")), b'"' + value.replace(b'"', b'""') + b'"\n')
    assert out.errors(0)[0]["message"] == "Value 'a\"b\\c\td\x01eé' is not a valid integer"
    assert b'\\u0001' in out.report_bytes
    json.loads(out.report_bytes.decode("utf-8"))


def test_large_table_checked_in_chunks(validate):
    # About 6.5 MB, which the native program checks in chunks on several
    # threads: repeated keys, bad cells and short rows are spread over the
    # whole table, and quoted fields with line breaks cross chunk
    # boundaries. Everything is counted here independently.
    rng = random.Random(7)
    lines = []
    seen = set()
    repeated, bad_cells, short_rows, invalid = [], [], [], set()
    for row in range(330_000):
        key = rng.randrange(260_000)
        note = rng.choice(["plain", '"two\nlines, and a comma"', '"say ""hi"""', "", '"\r\n"'])
        if rng.random() < 0.004:
            lines.append(f"{key},{note}")
            short_rows.append(row)
            invalid.add(row)
        else:
            amount = rng.choice(["12", "-7", "x1", "3.5", "900"])
            if amount in ("x1", "3.5"):
                bad_cells.append((row, amount))
                invalid.add(row)
            lines.append(f"{key},{note},{amount}")
        if key in seen:
            repeated.append(row)
            invalid.add(row)
        seen.add(key)
    data = "\n".join(lines) + "\n"
    assert len(data) > 6_000_000
    table = {"uniqueness": {"uniqueKeys": [{"columns": [0]}]}}
    config = config_of(column("INTEGER"), column("STRING", True), column("INTEGER"), table=table)
    report = validate(config, data).report

    uniqueness = report["uniqueness"]
    assert uniqueness["numErrorsTotal"] == len(repeated)
    assert [e["location"]["row"] for e in uniqueness["recordedErrors"]] == repeated[:500]
    cells = report["columns"][2]
    assert cells["numErrorsTotal"] == len(bad_cells)
    assert [(e["location"]["row"], e["message"]) for e in cells["recordedErrors"]] == [
        (row, f"Value '{value}' is not a valid integer") for row, value in bad_cells[:500]]
    assert report["schema"]["numErrorsTotal"] == len(short_rows)
    assert [e["row"] for e in report["schema"]["recordedErrors"]] == short_rows[:500]
    assert report["numInvalidRowsTotal"] == len(invalid)
    assert report["columns"][0]["numErrorsTotal"] == 0 and report["columns"][1]["numErrorsTotal"] == 0


def test_uniqueness_over_many_values(validate):
    # Enough distinct values that the key tables grow many times over, with
    # repeats spread over the whole input, empty values and short rows,
    # checked against a plain set per key.
    rng = random.Random(7)
    table = {"uniqueness": {"uniqueKeys": [{"columns": [0]}, {"columns": [0, 1]}]}}
    config = config_of(column("STRING", True), column("STRING", True), table=table)
    lines, rows = [], []
    for i in range(3000):
        if i > 0 and rng.random() < 0.06:
            fields = list(rows[rng.randrange(len(rows))])  # a repeat of an earlier row
        else:
            fields = [f"v{rng.randrange(10**9)}", f"w{rng.randrange(3)}"]
        roll = rng.random()
        if roll < 0.01:
            fields = fields[:1]  # the second key column is missing
        elif roll < 0.02:
            fields[0] = ""
        rows.append(fields)
        lines.append(",".join(fields) + "\n")
    expected = []
    seen = [set(), set()]
    for r, fields in enumerate(rows):
        for k, columns in enumerate(([0], [0, 1])):
            value = tuple(fields[c] if c < len(fields) else None for c in columns)
            if value in seen[k]:
                expected.append({"code": "DUPLICATE_VALUES", "location": {"row": r, "columns": columns}})
            seen[k].add(value)
    assert 100 < len(expected) < 500
    out = validate(config, "".join(lines))
    assert out.report["uniqueness"]["recordedErrors"] == expected
    assert out.report["uniqueness"]["numErrorsTotal"] == len(expected)


def test_uniqueness_of_key_values_longer_than_16_mib(native_binary, tmp_path):
    # Key values are usually remembered by their place in the mapped input,
    # with their size packed beside it; a value too long for that is kept
    # apart and must still be compared in full. The native program on a
    # mapped file is the only path that packs, so it alone runs here.
    from validator_helpers import run_native
    long = "x" * (1 << 24)
    rows = [long, long, long[:-1] + "y", long + "x", long[:-1] + "y", "short", "short"]
    config = tmp_path / "config.json"
    config.write_text(json.dumps(config_of(column(),
                                           table={"uniqueness": {"uniqueKeys": [{"columns": [0]}]}})))
    data = tmp_path / "input.csv"
    data.write_text("".join(row + "\n" for row in rows))
    code, stderr = run_native(native_binary, [str(config), str(data), str(tmp_path / "report.json"),
                                              str(tmp_path / "types")], tmp_path)
    assert code == 0, stderr
    report = json.loads((tmp_path / "report.json").read_text())["report"]
    assert [e["location"]["row"] for e in report["uniqueness"]["recordedErrors"]] == [1, 4, 6]


def test_a_great_many_unique_keys_on_a_small_input(validate):
    # Each unique key keeps its own set of values; a configuration naming
    # 100,000 of them over three rows must not cost memory per key up front
    # (the WebAssembly build has 4 GB at most).
    keys = 100_000
    table = {"uniqueness": {"uniqueKeys": [{"columns": [k % 2]} for k in range(keys)]}}
    out = validate(config_of(column(), column(), table=table), "a,b\na,b\nc,d\n")
    assert out.exit_code == 0
    uniqueness = out.report["uniqueness"]
    assert uniqueness["numErrorsTotal"] == keys
    assert len(uniqueness["recordedErrors"]) == 500
    assert uniqueness["recordedErrors"][:2] == [
        {"code": "DUPLICATE_VALUES", "location": {"row": 1, "columns": [0]}},
        {"code": "DUPLICATE_VALUES", "location": {"row": 1, "columns": [1]}}]
