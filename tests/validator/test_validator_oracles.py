"""The phone-number and number-reading rules against independent references:
the phonenumbers package (the same libphonenumber metadata release) and
Python's own correctly rounded float()."""
import decimal
import random
import struct

import phonenumbers
from phonenumbers import COUNTRY_CODE_TO_REGION_CODE

from validator_helpers import column, config_of


def e164_reference(value: str) -> bool:
    try:
        number = phonenumbers.parse(value, None)
    except phonenumbers.NumberParseException:
        return False
    return phonenumbers.format_number(number, phonenumbers.PhoneNumberFormat.E164) == value


def phone_samples() -> list:
    rng = random.Random(20240229)
    codes = sorted(COUNTRY_CODE_TO_REGION_CODE)
    # Digits that national prefixes and their transforms start with, so that
    # prefix stripping is exercised for many regions.
    starts = ["", "", "", "0", "1", "8", "9", "90", "011", "015", "0549", "11", "15",
              "183", "1001", "20", "3",
              "00", "06", "5", "7"]
    values = []
    for _ in range(7000):
        code = rng.choice(codes)
        length = rng.randint(0, 19)
        start = rng.choice(starts)
        national = (start + "".join(rng.choice("0123456789") for _ in range(length)))[:max(length, 1)]
        values.append(f"+{code}{national}")
    for _ in range(1500):
        values.append("+" + "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 23))))
    values += ["+1 415 555 2671", "+14155552671 ", "++14155552671", "14155552671", "+1415555267a",
               "+\uff14\uff14\uff12\uff10\uff17\uff11\uff18\uff13\uff18\uff17\uff15\uff10",
               "+44(0)2071838750",
               "+", "+1", "+12", "+123", "tel:+14155552671", "+1-415-555-2671", "+" + "1" * 30]
    return values


def test_phone_numbers_match_the_metadata_reference(validate):
    values = phone_samples()
    expected_passing = 0
    config = config_of(column("PHONE_NUMBER_E164", True))
    for start in range(0, len(values), 450):  # at most 450 errors: all are recorded
        batch = values[start:start + 450]
        data = "".join('"' + v + '"\n' for v in batch)
        out = validate(config, data)
        refused = {e["location"]["row"] for e in out.errors(0)}
        assert out.column(0)["numErrorsTotal"] == len(refused)
        mismatches = [(v, row not in refused) for row,
                      v in enumerate(batch) if (row not in refused) != e164_reference(v)]
        assert mismatches == []
        expected_passing += len(batch) - len(refused)
    # The samples hold plenty of both kinds.
    assert 2000 < expected_passing < len(values) - 2000


def number_samples() -> list:
    rng = random.Random(7)
    decimal.getcontext().prec = 1200
    samples = []
    while len(samples) < 1600:
        kind = rng.randrange(5)
        if kind == 0:
            text = repr(rng.uniform(-1e6, 1e6))
        elif kind == 1:  # any finite double, shortest form
            value = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
            if value != value or abs(value) == float("inf"):
                continue
            text = repr(value)
        elif kind == 2:  # long digit strings with exponents
            digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 60)))
            cut = rng.randint(0, len(digits))
            text = digits[:cut] + "." + digits[cut:]
            if rng.random() < 0.6:
                text += f"e{rng.randint(-340, 320)}"
        elif kind == 3:  # exact midpoints between neighbouring doubles, written out in full
            bits = rng.getrandbits(63)
            if bits + 1 >= 0x7FF0000000000000:
                continue
            low = decimal.Decimal(struct.unpack("<d", struct.pack("<Q", bits))[0])
            high = decimal.Decimal(struct.unpack("<d", struct.pack("<Q", bits + 1))[0])
            middle = (low + high) / 2
            text = format(middle, "e")
            if rng.random() < 0.3:
                mantissa, exponent = text.split("e")
                text = mantissa + "0000000001e" + exponent  # just above the midpoint
        else:
            text = rng.choice(["0", "-0", "1e308", "1.7976931348623157e308", "4.9e-324",
                               "2.4703282292062328e-324",
                               "2.2250738585072011e-308", "9007199254740993", ".5",
                               "5.", "-.25e-3", "00012.50",
                               "123456789012345678901234567890", "1e23", "8.98846567431158e307"])
        value = float(text)
        if abs(value) == float("inf"):
            continue
        samples.append((text, value))
    return samples


def test_numbers_read_as_the_nearest_double(validate):
    # Each value gets a column whose bounds are the reference double both
    # ways (written in its shortest form): the value must read as exactly
    # that double. A second column with a strict bound must refuse it.
    samples = number_samples()
    for start in range(0, len(samples), 400):
        batch = samples[start:start + 400]
        columns = []
        for _, value in batch:
            columns.append(column("FLOAT", inRange={"greaterThanEquals": value, "lessThanEquals": value}))
            columns.append(column("FLOAT", inRange={"greaterThan": value}))
        data = ",".join(f"{text},{text}" for text, _ in batch) + "\n"
        out = validate(config_of(*columns), data)
        for index, (text, value) in enumerate(batch):
            assert out.codes(2 * index) == [], (text, value)
            assert out.codes(2 * index + 1) == ["INVALID_NUMERIC_RANGE"], (text, value)
