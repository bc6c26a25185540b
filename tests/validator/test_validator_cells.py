"""Cell rules: formats, nullability, hashing and ranges."""
import random

import pytest

from validator_helpers import column, config_of

H = "0123456789abcdef" * 4  # a valid SHA-256 hex digest

# (format, value, expected code or None, expected message or None)
FORMAT_CASES = [
    ("STRING", "anything at all", None, None),
    ("INTEGER", "42", None, None),
    ("INTEGER", "-9223372036854775808", None, None),
    ("INTEGER", "+9223372036854775807", None, None),
    ("INTEGER", "007", None, None),
    ("INTEGER", "9223372036854775808", "INVALID_INTEGER_FORMAT",
     "Value '9223372036854775808' is not a valid integer"),
    ("INTEGER", "-9223372036854775809", "INVALID_INTEGER_FORMAT", None),
    ("INTEGER", "1.0", "INVALID_INTEGER_FORMAT", None),
    ("INTEGER", " 1", "INVALID_INTEGER_FORMAT", None),
    ("INTEGER", "-", "INVALID_INTEGER_FORMAT", None),
    ("INTEGER", "0x10", "INVALID_INTEGER_FORMAT", None),
    ("FLOAT", "1.5", None, None),
    ("FLOAT", "-2", None, None),
    ("FLOAT", ".5", None, None),
    ("FLOAT", "5.", None, None),
    ("FLOAT", "6.02E+23", None, None),
    ("FLOAT", "1e-400", None, None),
    ("FLOAT", "abc", "INVALID_FLOAT_FORMAT", "Value 'abc' is not a valid floating point number"),
    ("FLOAT", "1e", "INVALID_FLOAT_FORMAT", None),
    ("FLOAT", ".", "INVALID_FLOAT_FORMAT", None),
    ("FLOAT", "inf", "INVALID_FLOAT_FORMAT", None),
    ("FLOAT", "NaN", "INVALID_FLOAT_FORMAT", None),
    ("FLOAT", "0x1p3", "INVALID_FLOAT_FORMAT", None),
    ("FLOAT", "1.5 ", "INVALID_FLOAT_FORMAT", None),
    ("EMAIL", "user@example.com", None, None),
    ("EMAIL", "first.last+tag!x@mail.example.co", None, None),
    ("EMAIL", "user@localhost", None, None),
    ("EMAIL", "user@[192.0.2.1]", None, None),
    ("EMAIL", "user@[ipv6:2001:db8::1]", None, None),
    ("EMAIL", "user@[IPv6:2001:db8::1]", "INVALID_EMAIL_FORMAT",
     "'user@[IPv6:2001:db8::1]' contains uppercase characters"),
    ("EMAIL", "user@[ipv6:2001:db8::1::2]", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@bücher.example", None, None),
    ("EMAIL", "User@example.com", "INVALID_EMAIL_FORMAT", "'User@example.com' contains uppercase characters"),
    ("EMAIL", "user@Example.COM", "INVALID_EMAIL_FORMAT", "'user@Example.COM' contains uppercase characters"),
    ("EMAIL", "userexample.com", "INVALID_EMAIL_FORMAT", "'userexample.com' is not a valid email address"),
    ("EMAIL", "NOT AN EMAIL", "INVALID_EMAIL_FORMAT", "'NOT AN EMAIL' is not a valid email address"),
    ("EMAIL", "@example.com", "INVALID_EMAIL_FORMAT", "'@example.com' is not a valid email address"),
    ("EMAIL", "user@", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "us er@example.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "a@b@example.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@-example.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@example-.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@exa_mple.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@example..com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@example.com.", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "x" * 65 + "@example.com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@" + "a" * 64 + ".com", "INVALID_EMAIL_FORMAT", None),
    ("EMAIL", "user@[300.0.0.1]", "INVALID_EMAIL_FORMAT", None),
    ("DATE_ISO8601", "2024-02-29", None, None),
    ("DATE_ISO8601", "2000-02-29", None, None),
    ("DATE_ISO8601", "1999-12-31", None, None),
    ("DATE_ISO8601", "2023-02-29", "INVALID_ISO_DATE_FORMAT",
     "Value '2023-02-29' is not a date with format YYYY-MM-DD"),
    ("DATE_ISO8601", "1900-02-29", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024-04-31", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024-13-01", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024-00-10", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024-1-01", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024-01-01T00:00", "INVALID_ISO_DATE_FORMAT", None),
    ("DATE_ISO8601", "2024/01/01", "INVALID_ISO_DATE_FORMAT", None),
    ("PHONE_NUMBER_E164", "+14155552671", None, None),
    ("PHONE_NUMBER_E164", "+442071838750", None, None),
    ("PHONE_NUMBER_E164", "14155552671", "INVALID_PHONE_E164_NUMBER",
     "Value '14155552671' is not a phone number in E.164 format"),
    ("PHONE_NUMBER_E164", "+1 415 555 2671", "INVALID_PHONE_E164_NUMBER", None),
    ("PHONE_NUMBER_E164", "+4402071838750", "INVALID_PHONE_E164_NUMBER", None),  # national prefix 0 kept
    ("PHONE_NUMBER_E164", "+0441234567", "INVALID_PHONE_E164_NUMBER", None),
    ("PHONE_NUMBER_E164", "+12", "INVALID_PHONE_E164_NUMBER", None),
    ("HASH_SHA256_HEX", H, None, None),
    ("HASH_SHA256_HEX", H.upper(), "INVALID_SHA256_HEX_FORMAT",
     f"Value '{H.upper()}' is not a valid hex-encoded SHA256 hash"),
    ("HASH_SHA256_HEX", H[:-1], "INVALID_SHA256_HEX_FORMAT", None),
    ("HASH_SHA256_HEX", H + "0", "INVALID_SHA256_HEX_FORMAT", None),
    ("HASH_SHA256_HEX", H[:-1] + "g", "INVALID_SHA256_HEX_FORMAT", None),
]


def test_format_rules(validate):
    # One column per case, one row holding every value: each cell is judged by
    # its own column.
    columns = [column(fmt, False) for fmt, _, _, _ in FORMAT_CASES]
    row = ",".join('"' + value.replace('"', '""') + '"' for _, value, _, _ in FORMAT_CASES)
    out = validate(config_of(*columns), row + "\n")
    assert out.exit_code == 0
    for index, (fmt, value, code, message) in enumerate(FORMAT_CASES):
        errors = out.errors(index)
        assert out.column(index)["numErrorsTotal"] == (0 if code is None else 1), (fmt, value, errors)
        if code is not None:
            assert errors[0]["code"] == code, (fmt, value)
            assert errors[0]["location"] == {"row": 0, "column": index}
            if message is not None:
                assert errors[0]["message"] == message
    assert out.report["outcome"] == "FAILED"
    assert out.report["numInvalidRowsTotal"] == 1



def test_email_rule_on_random_values(validate):
    # The native program decides short addresses from vector masks, the
    # WebAssembly build byte by byte: the runner checks that both give the
    # same report for thousands of values built from the pieces that matter
    # (dots, hyphens, "@", capitals, brackets, bytes that are not ASCII), in
    # batches small enough that every error is recorded.
    rng = random.Random(1234)
    pieces = ["a", "Z", "0", "9", ".", "-", "@", "_", "+", "!", '"', " ", "[", "]", ":", "é", "x", "ipv6:",
              "IPv6:", "1", "255", "::", "'", "`", "~", "{", "/", "example", "Mail", "org", "xn--"]
    values = []
    for _ in range(4500):
        value = "".join(rng.choice(pieces) for _ in range(rng.randint(1, 18)))
        if rng.random() < 0.5:
            at = rng.randint(0, len(value))
            value = value[:at] + "@" + value[at:]
        if rng.random() < 0.3:
            local_and_at = f"user{rng.randint(0, 99)}@{rng.choice(['', 'Mail.', 'mail.'])}"
            value = f"{local_and_at}example{rng.choice(['.org', '-.x', '.c-o', ''])}"
        values.append(value[:rng.choice([70, 64, 63, 40])])
    verdicts = {"valid": 0, "not a valid email address": 0, "contains uppercase characters": 0}
    config = config_of(column("EMAIL", True))
    for start in range(0, len(values), 450):
        batch = values[start:start + 450]
        out = validate(config, "".join('"' + v.replace('"', '""') + '"\n' for v in batch))
        assert out.column(0)["numErrorsTotal"] == len(out.errors(0))
        for error in out.errors(0):
            verdicts["contains uppercase characters" if "uppercase" in error["message"] else
                     "not a valid email address"] += 1
        verdicts["valid"] += len(batch) - len(out.errors(0)) - sum(1 for v in batch if v == "")
    assert all(count > 150 for count in verdicts.values()), verdicts

@pytest.mark.parametrize("fmt", ["STRING", "INTEGER", "FLOAT", "EMAIL", "DATE_ISO8601", "PHONE_NUMBER_E164",
                                 "HASH_SHA256_HEX"])
def test_nullability(validate, fmt):
    # An empty cell, quoted or not, has no value: refused where nulls are not
    # allowed, and accepted without a format check where they are.
    config = config_of(column(fmt, False), column(fmt, True))
    out = validate(config, ',\n"",""\n')
    assert out.errors(0) == [
        {"code": "EMPTY_CELL", "message": "Cell contains no value", "location": {"row": 0, "column": 0}},
        {"code": "EMPTY_CELL", "message": "Cell contains no value", "location": {"row": 1, "column": 0}},
    ]
    assert out.column(1)["numErrorsTotal"] == 0
    assert out.report["numInvalidRowsTotal"] == 2


def test_hashed_columns_hold_sha256_hex_digests(validate):
    # A column with a hashing algorithm holds digests, whatever its format;
    # downstream it is text.
    config = config_of(column("EMAIL", hashWith="SHA256_HEX"),
                       column("INTEGER", hashWith={"SHA256_HEX": None}))
    out = validate(config, f"{H},{H}\nuser@example.com,12\n")
    assert out.codes(0) == ["INVALID_SHA256_HEX_FORMAT"]
    assert out.codes(1) == ["INVALID_SHA256_HEX_FORMAT"]
    assert [e["location"]["row"] for e in out.errors(0)] == [1]
    assert out.types_bytes == types_message(("c0", 1, False), ("c1", 1, False))


def range_rule(**bounds):
    rule = {"greaterThanEquals": None, "greaterThan": None, "lessThan": None, "lessThanEquals": None}
    rule.update(bounds)
    return rule


# (range rule, value, expected code or None)
RANGE_CASES = [
    (range_rule(greaterThan=0), "0", "INVALID_NUMERIC_RANGE"),
    (range_rule(greaterThan=0), "0.0001", None),
    (range_rule(greaterThanEquals=0), "0", None),
    (range_rule(greaterThanEquals=0), "-0", None),
    (range_rule(greaterThanEquals=0), "-1e-300", "INVALID_NUMERIC_RANGE"),
    (range_rule(lessThan=10), "10", "INVALID_NUMERIC_RANGE"),
    (range_rule(lessThan=10), "9.999", None),
    (range_rule(lessThanEquals=10), "10.0", None),
    (range_rule(lessThanEquals=10), "1e1", None),
    (range_rule(lessThanEquals=10), "10.000000000000002", "INVALID_NUMERIC_RANGE"),
    (range_rule(lessThanEquals=0.1), "0.1", None),
    (range_rule(lessThanEquals=0.1), "0.10000000000000000001", None),  # reads as the same double
    (range_rule(greaterThanEquals=1.5, lessThanEquals=2.5), "2", None),
    (range_rule(greaterThanEquals=1.5, lessThanEquals=2.5), "2.6", "INVALID_NUMERIC_RANGE"),
    (range_rule(greaterThan=-5, lessThan=5), "1e400", "INVALID_NUMERIC_RANGE"),
    ({"greaterThan": 1}, "ten", "INVALID_NUMBER_FORMAT"),
    ({}, "12", None),
    ({}, "anything", "INVALID_NUMBER_FORMAT"),  # a rule without bounds still asks for a number
]


def test_range_rules(validate):
    columns = [column("STRING", inRange=rule) for rule, _, _ in RANGE_CASES]
    out = validate(config_of(*columns), ",".join(value for _, value, _ in RANGE_CASES) + "\n")
    for index, (rule, value, code) in enumerate(RANGE_CASES):
        assert out.codes(index) == ([] if code is None else [code]), (rule, value)
    assert out.errors(0)[0]["message"] == "'0' is not in the requested range"
    number_format = next(i for i, case in enumerate(RANGE_CASES) if case[2] == "INVALID_NUMBER_FORMAT")
    assert out.errors(number_format)[0]["message"] == (
        "'ten' is not a value that can validated against a numeric range")


def test_range_applies_after_the_format_and_not_to_nulls(validate):
    # A cell gets one error: a value that fails its format is not also
    # measured; an empty allowed cell is not measured at all.
    config = config_of(column("INTEGER", True, inRange=range_rule(greaterThan=100)),
                       column("FLOAT", False, inRange=range_rule(lessThan=0)))
    out = validate(config, "abc,1\n,-1\n500,x\n5,-0.5\n")
    assert out.codes(0) == ["INVALID_INTEGER_FORMAT", "INVALID_NUMERIC_RANGE"]
    assert [e["location"]["row"] for e in out.errors(0)] == [0, 3]
    assert out.codes(1) == ["INVALID_NUMERIC_RANGE", "INVALID_FLOAT_FORMAT"]
    assert out.report["numInvalidRowsTotal"] == 3


def types_message(*columns) -> bytes:
    """The expected types file: a length-delimited table schema."""

    def varint(n):
        out = b""
        while n >= 0x80:
            out += bytes([n & 0x7F | 0x80])
            n >>= 7
        return out + bytes([n])

    def field(tag, payload):
        return bytes([tag << 3 | 2]) + varint(len(payload)) + payload

    body = b""
    for name, primitive, nullable in columns:
        column_type = (b"\x08" + varint(primitive) if primitive else b"") + (b"\x10\x01" if nullable else b"")
        body += field(1, field(1, name.encode()) + field(2, column_type))
    return varint(len(body)) + body


def test_types_file(validate):
    config = config_of(
        column("INTEGER", False, name="id"),
        column("FLOAT", True, name="score"),
        column("STRING", True, name=""),
        column("EMAIL", False),
        column("DATE_ISO8601", True, name="ünïcode"),
        column("PHONE_NUMBER_E164", False, name="phone"),
        column("HASH_SHA256_HEX", True, name="h"),
    )
    out = validate(config, "")
    assert out.types_bytes == types_message(
        ("id", 0, False), ("score", 2, True), ("c2", 1, True), ("c3", 1, False), ("ünïcode", 1, True),
        ("phone", 1, False), ("h", 1, True))
    # Written whatever the outcome, here for a table that fails.
    failing = validate(config, "x\n")
    assert failing.report["outcome"] == "FAILED"
    assert failing.types_bytes == out.types_bytes
