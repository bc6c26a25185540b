"""Whether a data lab fits a media room: a lab's provided flags against the
consumer requirements of media insights rooms, on a table of lab and room
pairs."""

import pytest

import _tzr_py as m
from lab_documents import dataset, lab, prop, record, supported, text

A, B, C = dataset("A"), dataset("B"), dataset("C")
NEW_KIND = {"name": "A", "details": {"type": "NEW_KIND"}}


def has(flag):
    return {"has": flag}


def room(optional=(), required=None, compute=None):
    return {"v0": {"features": ["ENABLE_INSIGHTS"],
                   "consumes": {"optional": list(optional), "required": required},
                   "compute": compute}}


# (room consumes optional, room consumes required, lab optional, lab required, compatible)
PAIRS = [
    # No requirement on either side.
    ([], None, [A, B], [], True),
    ([A], None, [], [], True),
    # A lab's required flag must be known to the room.
    ([], None, [], [B], False),
    ([B], None, [], [B], True),
    ([], {"and": []}, [A], [], True),
    ([B], {"and": []}, [], [B], True),
    ([A], {"and": []}, [], [B], False),
    # The room's expression must be satisfied by all the lab provides.
    ([], has(A), [A], [], True),
    ([], has(A), [], [A], True),
    ([], has(A), [], [], False),
    ([], has(A), [A], [B], False),
    # A required flag may satisfy one top-level term on its own.
    ([], {"and": [has(A), {"or": [has(B), has(C)]}]}, [A], [C], True),
    ([], {"and": [has(A), {"or": [has(B), has(C)]}]}, [C], [A], True),
    ([], {"and": [has(A), {"or": [has(B), has(C)]}]}, [A], [], False),
    ([], {"or": [has(A), has(B)]}, [C], [], False),
    ([], {"or": []}, [A], [], False),
    ([], {"exclusiveOr": [has(A), has(B)]}, [A, B], [], False),
    ([], {"exclusiveOr": [has(A), has(B)]}, [B], [], True),
    ([], {"exclusiveOr": [has(A), has(B)]}, [], [B], True),
    ([], {"exclusiveOr": []}, [A], [], False),
    # Values must be equal known values of the same kind.
    ([], has(prop("MATCHING_DATA_USER_ID_FORMAT", "STRING")),
     [prop("MATCHING_DATA_USER_ID_FORMAT", "EMAIL")], [], False),
    ([], has(prop("MATCHING_DATA_USER_ID_FORMAT", "EMAIL")),
     [prop("MATCHING_DATA_USER_ID_FORMAT", "EMAIL")], [], True),
    ([], has(supported("A")), [A], [], False),
    ([supported("A")], None, [], [A], False),
    ([prop("P", "x")], None, [], [prop("P", "X")], False),
    # A flag of unknown kind matches nothing, not even itself.
    ([], has(NEW_KIND), [NEW_KIND], [], False),
    ([NEW_KIND], None, [], [NEW_KIND], False),
    ([NEW_KIND, A], None, [], [A], True),
]


@pytest.mark.parametrize("room_optional,room_required,lab_optional,lab_required,expected", PAIRS)
def test_media_insights_compatibility(room_optional, room_required, lab_optional, lab_required, expected):
    document = text(lab({"v7": record()}, optional=lab_optional, required=lab_required))
    answer = m.is_data_lab_compatible_with_media_insights_dcr_serialized(
        document, text(room(room_optional, room_required)))
    assert answer is expected
    # The compute of either document plays no role.
    answer = m.is_data_lab_compatible_with_media_insights_dcr_serialized(
        serialized_data_lab=text(lab("not a compute", optional=lab_optional, required=lab_required)),
        serialized_mi_dcr=text(room(room_optional, room_required, compute={"v9": 1})))
    assert answer is expected


ERRORS = [
    ("{", text(room()), "EOF while parsing a value at line 1 column 1"),
    ("{", "{", "EOF while parsing a value at line 1 column 1"),
    (text(lab(None)), '{"v1":{}}', "unknown variant `v1`, expected `v0` at line 1 column 5"),
    (text(lab(None)), text(room()) + " x", "trailing characters"),
    (text(lab(None)) + ";", text(room()), "trailing characters"),
]


@pytest.mark.parametrize("data_lab,mi_room,error", ERRORS)
def test_compatibility_errors_name_the_first_unreadable_text(data_lab, mi_room, error):
    with pytest.raises(OSError) as info:
        m.is_data_lab_compatible_with_media_insights_dcr_serialized(data_lab, mi_room)
    assert info.value.args[0].startswith("Failed to perform compatibility check: " + error)


def test_trailing_blanks_are_accepted():
    assert m.is_data_lab_compatible_with_media_insights_dcr_serialized(
        text(lab(None)) + " \t\r\n", text(room()) + "\n") is True
