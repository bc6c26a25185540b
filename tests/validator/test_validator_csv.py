"""Reading the input: quoting, line ends, empty lines and large records.

Cell texts are observed through the messages of an INTEGER column, which
quote the value they refuse."""
import random

import pytest

from validator_helpers import column, config_of


def refused_values(out, index=0):
    return [(e["location"]["row"], e["message"][len("Value '"):-len("' is not a valid integer")])
            for e in out.errors(index)]


@pytest.mark.parametrize("data, expected_rows, expected_values", [
    # (input, number of records, (row, text) of each cell as read)
    ('a,"b,c"\n', 1, [(0, "a"), (0, "b,c")]),
    ('"say ""hi""",x\n', 1, [(0, 'say "hi"'), (0, "x")]),
    ('"two\nlines",x\ny,z\n', 2, [(0, "two\nlines"), (0, "x"), (1, "y"), (1, "z")]),
    ('"cr\r\nlf",x\r\ny,z\r\n', 2, [(0, "cr\r\nlf"), (0, "x"), (1, "y"), (1, "z")]),
    ("a,b\rc,d\r", 2, [(0, "a"), (0, "b"), (1, "c"), (1, "d")]),
    ("a,b\nc,d", 2, [(0, "a"), (0, "b"), (1, "c"), (1, "d")]),
    ("\n\na,b\n\n\nc,d\n\n", 2, [(0, "a"), (0, "b"), (1, "c"), (1, "d")]),
    (' , \n', 1, [(0, " "), (0, " ")]),
    ('"ab"cd,e"f\n', 1, [(0, "abcd"), (0, 'e"f')]),
    ('x,"open\nquote, to the end', 1, [(0, "x"), (0, "open\nquote, to the end")]),
    ('"",x\n', 1, [(0, "x")]),
])
def test_quoting_and_line_ends(validate, data, expected_rows, expected_values):
    config = config_of(column("INTEGER", True), column("INTEGER", True),
                       table={"numRows": {"atLeast": expected_rows, "atMost": expected_rows}})
    out = validate(config, data)
    assert out.report["table"]["numErrorsTotal"] == 0, "record count"
    assert out.report["schema"]["numErrorsTotal"] == 0, "every record has two fields"
    read = sorted(refused_values(out, 0) + refused_values(out, 1), key=lambda rv: rv[0])
    assert read == expected_values


def test_records_across_read_boundaries(validate):
    # About 4.7 MB of rows of varying length, with a quoted field of 3 MB that
    # holds line breaks and doubled quotes: records cross the reader's buffer
    # boundaries in every way, and each must be read whole, numbered right.
    rng = random.Random(11)
    lines = []
    bad_rows = []
    big = ('line\n' + 'q""' * 10 + 'x' * 1000) * 3000
    for row in range(60000):
        if row == 777:
            lines.append(f'"{big}",2')
            bad_rows.append(row)
        elif rng.random() < 0.001:
            lines.append(f'{rng.randint(0, 9) * "9"}oops,"{rng.randint(0, 10**6)}"')
            bad_rows.append(row)
        else:
            lines.append(f'{rng.randint(-10**12, 10**12)},"{"1" * rng.randint(1, 18)}"')
    data = "\r\n".join(lines) + "\r\n"
    assert len(data) > 4_000_000
    config = config_of(column("INTEGER"), column("INTEGER"),
                       table={"numRows": {"atLeast": 60000, "atMost": 60000}})
    out = validate(config, data)
    assert out.report["table"]["numErrorsTotal"] == 0
    assert out.report["schema"]["numErrorsTotal"] == 0
    assert [e["location"]["row"] for e in out.errors(0)] == bad_rows
    assert out.column(1)["numErrorsTotal"] == 0
    big_error = out.errors(0)[bad_rows.index(777)]
    assert big_error["message"] == f"Value '{big.replace(chr(34) * 2, chr(34))}' is not a valid integer"


def test_a_line_longer_than_the_buffer(validate):
    long_cell = "7" * 3_000_000
    out = validate(config_of(column("INTEGER"), column("STRING")), f"1,a\n{long_cell}x,b\n2,c")
    assert refused_values(out) == [(1, long_cell + "x")]
    assert out.report["numInvalidRowsTotal"] == 1


BOM = "\ufeff"  # written as the bytes EF BB BF


@pytest.mark.parametrize("data, rows, refused", [
    # (input, number of records, (row, text) of each value refused)
    # Spreadsheet programs start "CSV UTF-8" files with a byte-order mark:
    # at the very start of the input it is no part of the first value.
    (BOM + "1,2\n3,4\n", 2, []),
    ("1,2\n3,4\n", 2, []),
    (BOM + '"1",2\n', 1, []),
    (BOM + "\r\n\n1,2\n", 1, []),
    (BOM, 0, []),
    # A first record longer than a read of the streamed input.
    (BOM + "1234567890123456789,2\n3,4", 2, []),
    (BOM + '"1234567890123456789",2\n3,4', 2, []),
    # Anywhere else the same bytes are data, as is a second mark.
    ("1,2\n" + BOM + "3,4\n", 2, [(1, BOM + "3")]),
    ("1," + BOM + "2\n", 1, [(0, BOM + "2")]),
    ("\n" + BOM + "1,2\n", 1, [(0, BOM + "1")]),
    (BOM + BOM + "1,2\n", 1, [(0, BOM + "1")]),
    (BOM + '"' + BOM + '1",2\n', 1, [(0, BOM + "1")]),
])
def test_byte_order_mark_at_the_start(validate, data, rows, refused):
    config = config_of(column("INTEGER"), column("INTEGER"),
                       table={"allowEmpty": False, "numRows": {"atLeast": rows, "atMost": rows}})
    out = validate(config, data.encode())
    assert [e["code"] for e in out.report["table"]["recordedErrors"]] == ([] if rows else ["EMPTY_FILE"])
    assert out.report["schema"]["numErrorsTotal"] == 0
    assert sorted(refused_values(out, 0) + refused_values(out, 1)) == refused
    assert out.report["outcome"] == ("PASSED" if rows and not refused else "FAILED")
