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
    ("a,b\nc,d", 2, [(0, "a"), (0, "b"), (1, "c"), (1, "d")]),
    ('e"f,x\n', 1, [(0, 'e"f'), (0, "x")]),  # a quote inside an unquoted value is data
    ("\n\na,b\n\n\nc,d\n\n", 2, [(0, "a"), (0, "b"), (1, "c"), (1, "d")]),
    (' , \n', 1, [(0, " "), (0, " ")]),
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


# The runners that write a validated dataset out split records at line feeds
# (pandas and Spark then read the lines), so a carriage return that no line
# feed follows would be read there as part of a value, or shift the rows.
LONE_RETURN = "Row {} ends in a carriage return without a line feed"
BEFORE_FIRST_ROW = "A line break before the first row is a carriage return without a line feed"


@pytest.mark.parametrize("data, rows, refused_rows, before_first_row", [
    # (input, number of records, rows reported, reported before the first row)
    ("a,b\rc,d\r", 2, [0, 1], False),  # the "CSV for Macintosh" of spreadsheet programs
    ("a,b\nc,d\r", 2, [1], False),
    ("a,b\r\r\nc,d\n", 2, [0], False),
    ("a,b\n\rc,d\n", 2, [0], False),  # a blank line belongs to the row before it
    ("a,b" + "\r\n" * 40 + "\r" + "c,d\n", 2, [0], False),
    ("\ra,b\n", 1, [], True),
    ("\n" * 40 + "\r" + "a,b\n", 1, [], True),
    ("\r", 0, [], True),
    # read as written: line feeds, CRLF, and returns inside quotes
    ("a,b\r\nc,d\r\n", 2, [], False),
    ("a,b\n\r\n\nc,d", 2, [], False),
    ("\r\n\na,b\n", 1, [], False),
    ('"a\rb",c\n"d\r",e\r\n', 2, [], False),
])
def test_carriage_return_without_line_feed(validate, data, rows, refused_rows, before_first_row):
    config = config_of(column(), column(), table={"numRows": {"atLeast": rows, "atMost": rows}})
    out = validate(config, data)
    assert out.report["schema"]["recordedErrors"] == [
        {"code": "INVALID_LINE_BREAK", "message": LONE_RETURN.format(row), "row": row}
        for row in refused_rows]
    assert out.report["table"]["recordedErrors"] == (
        [{"code": "INVALID_LINE_BREAK", "message": BEFORE_FIRST_ROW}] if before_first_row else [])
    assert out.report["numInvalidRowsTotal"] == len(refused_rows)
    assert out.report["outcome"] == ("FAILED" if refused_rows or before_first_row else "PASSED")


def test_a_row_too_short_that_ends_in_a_lone_return(validate):
    out = validate(config_of(column(), column()), "a\rb,c\n")
    assert [(e["code"], e["row"]) for e in out.report["schema"]["recordedErrors"]] == [
        ("NOT_ENOUGH_COLUMNS_PROVIDED", 0), ("INVALID_LINE_BREAK", 0)]
    assert out.report["numInvalidRowsTotal"] == 1


NOT_UTF8 = {"code": "INVALID_ENCODING", "message": "Cell is not UTF-8 text"}


@pytest.mark.parametrize("cell, text", [
    (b"caf\xe9", False),  # saved in a Windows code page
    (b"\xc3", False),  # cut short
    (b"x\x80", False),  # a continuation byte alone
    (b"\xc0\xaf", False),  # overlong
    (b"\xed\xa0\x80", False),  # a surrogate
    (b"\xf4\x90\x80\x80", False),  # above U+10FFFF
    (b'"caf\xe9 ""quoted"""', False),
    (b"abcdefgh12345678\xff", False),
    ("café".encode(), True),
    ("\U0001F600 \u4e2d".encode(), True),
    ("x\ufeff".encode(), True),
])
def test_cells_that_are_not_utf8(validate, cell, text):
    # The message never quotes the bytes, whatever the column's format.
    config = config_of(column("STRING"), column("INTEGER", True))
    out = validate(config, b"ok,1\n" + cell + b",x" + cell + b"\n")
    if text:
        assert out.errors(0) == []
        assert out.codes(1) == ["INVALID_INTEGER_FORMAT"]
    else:
        assert out.errors(0) == [{**NOT_UTF8, "location": {"row": 1, "column": 0}}]
        assert out.errors(1) == [{**NOT_UTF8, "location": {"row": 1, "column": 1}}]
        assert out.report["outcome"] == "FAILED"
    assert out.report["numInvalidRowsTotal"] == 1


def test_bytes_not_utf8_in_a_column_not_configured(validate):
    # The row's width is refused; the extra field is not looked at.
    out = validate(config_of(column()), b"a,caf\xe9\n")
    assert [e["code"] for e in out.report["schema"]["recordedErrors"]] == ["TOO_MANY_COLUMNS_PROVIDED"]
    assert out.errors(0) == []


# Forms the readers downstream read otherwise: Spark keeps text after a
# closing quote apart from the quoted text ('"a"b' is '"a"b' there, "ab"
# here), pandas cannot read a quote that the file ends in, and ends a value
# at a NUL character.
@pytest.mark.parametrize("data, row_errors, cell_errors", [
    ('"ab"cd,x\n', [(0, "INVALID_QUOTE", "Row 0 has text after the closing quote of a value")], []),
    ('x,"a" \ny,z\n', [(0, "INVALID_QUOTE", "Row 0 has text after the closing quote of a value")], []),
    ('x,y\nx,"open\nquote, to the end', [
        (1, "INVALID_QUOTE", "Row 1 opens a quote that the file does not close")], []),
    ("x,y\n\"a\x00b\",c\n", [], [(1, 0, "Cell holds a NUL character")]),
    ("x,y\nabcdefghijklmnop,\x00\n", [], [(1, 1, "Cell holds a NUL character")]),
    # read as written
    ('"a""b",""\n', [], []),
    ('"a,b","c\nd"\n', [], []),
])
def test_quoting_and_characters_other_readers_read_otherwise(validate, data, row_errors, cell_errors):
    out = validate(config_of(column("STRING", True), column("STRING", True)), data)
    assert [(e["row"], e["code"], e["message"]) for e in out.report["schema"]["recordedErrors"]] == row_errors
    assert [(e["location"]["row"], e["location"]["column"], e["message"])
            for c in (0, 1) for e in out.errors(c)] == cell_errors
    assert all(e["code"] == "INVALID_ENCODING" for c in (0, 1) for e in out.errors(c))
    assert out.report["outcome"] == ("FAILED" if row_errors or cell_errors else "PASSED")
