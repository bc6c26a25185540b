"""Whether a data lab fits a media room, on tables of lab and room pairs: a
lab's provided flags against the consumer requirements of media insights and
audience builder rooms (one expression rule), and against the two flag lists
of lookalike rooms (a flat rule)."""

import pytest

import _tzr_py as m
from lab_documents import create, dataset, lab, prop, record, supported, text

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


@pytest.mark.parametrize("room_optional,room_required,lab_optional,lab_required,expected", PAIRS[::3])
def test_audience_builder_rooms_follow_the_same_rule(room_optional, room_required, lab_optional,
                                                     lab_required, expected):
    document = text(lab({"v10": record()}, optional=lab_optional, required=lab_required))
    for compute in (None, {"v6": {"id": 1}}):
        answer = m.is_data_lab_compatible_with_ab_media_dcr_serialized(
            document, text(room(room_optional, room_required, compute=compute)))
        assert answer is expected


def test_audience_builder_errors():
    with pytest.raises(OSError) as info:
        m.is_data_lab_compatible_with_ab_media_dcr_serialized(text(lab(None)), '{"v0":[]}')
    assert info.value.args[0].startswith(
        "Failed to perform compatibility check: invalid length 0, expected struct AbMediaDcrInner")
    with pytest.raises(OSError) as info:
        m.is_data_lab_compatible_with_ab_media_dcr_serialized("[]", "")
    assert info.value.args[0].startswith("Failed to perform compatibility check: expected value")


def lookalike_room(optional=(), required=(), compute=None):
    return {"v3": {"features": [], "consumes": {"optional": list(optional), "required": list(required)},
                   "compute": compute}}


FORMAT_EMAIL = prop("MATCHING_DATA_USER_ID_FORMAT", "EMAIL")
FORMAT_STRING = prop("MATCHING_DATA_USER_ID_FORMAT", "STRING")

# (room optional, room required, lab optional, lab required, compatible)
LOOKALIKE_PAIRS = [
    ([], [], [], [], True),
    # Flags only the room lists as optional impose nothing.
    ([A, B], [], [], [], True),
    # Every flag the lab requires must be known to the room, optional or required.
    ([], [], [], [supported("X")], False),
    ([supported("X")], [], [], [supported("X")], True),
    ([], [supported("X")], [], [supported("X")], True),
    ([dataset("X")], [], [], [supported("X")], False),
    # Every flag the room requires must be provided, optional or required.
    ([], [A], [], [], False),
    ([], [A], [A], [], True),
    ([], [A, FORMAT_STRING], [A, FORMAT_EMAIL], [], False),
    ([], [A, FORMAT_EMAIL], [A, FORMAT_EMAIL], [], True),
    ([], [A], [supported("A")], [], False),
    # A flag of unknown kind is contained in no list.
    ([NEW_KIND], [], [], [NEW_KIND], False),
    ([], [NEW_KIND], [NEW_KIND], [], False),
]


@pytest.mark.parametrize("room_optional,room_required,lab_optional,lab_required,expected", LOOKALIKE_PAIRS)
def test_lookalike_compatibility(room_optional, room_required, lab_optional, lab_required, expected):
    document = text(lab({"v7": record()}, optional=lab_optional, required=lab_required))
    for compute in (None, "v3", {"v1": {"id": "x"}}):
        answer = m.is_data_lab_compatible_with_lookalike_media_dcr_serialized(
            document, text(lookalike_room(room_optional, room_required, compute)))
        assert answer is expected


def legacy_room(version, **changes):
    from lookalike_media.lal_documents import legacy_room as record_of

    return {f"v{version}": record_of(**changes)}


@pytest.mark.parametrize("version", [0, 1, 2])
def test_legacy_lookalike_rooms_derive_their_requirements(version):
    # A lab of the first version requires nothing and provides segments.
    first = create(0, hasDemographics=True, matchingIdFormat="EMAIL")
    hashed = create(0, matchingIdFormat="EMAIL", matchingIdHashingAlgorithm="SHA256_HEX")
    cases = [
        (first, legacy_room(version, matchingIdFormat="EMAIL"), True),
        (first, legacy_room(version, matchingIdFormat="STRING"), False),
        (hashed, legacy_room(version, matchingIdFormat="EMAIL"), False),
        (hashed, legacy_room(version, matchingIdFormat="EMAIL", hashMatchingIdWith="SHA256_HEX"), True),
        # Later labs require several matching ids per user, which legacy rooms do not know.
        (create(1, matchingIdFormat="EMAIL"), legacy_room(version, matchingIdFormat="EMAIL"), False),
        (create(7, matchingIdFormat="EMAIL"), legacy_room(version, matchingIdFormat="EMAIL"), False),
    ]
    for data_lab, lm_room, expected in cases:
        answer = m.is_data_lab_compatible_with_lookalike_media_dcr_serialized(
            serialized_data_lab=text(data_lab), serialized_lm_dcr=text(lm_room))
        assert answer is expected, (data_lab["v0"]["provides"], lm_room)


def test_lookalike_errors_name_the_first_unreadable_text():
    cases = [
        ("{", "{", "EOF while parsing a value at line 1 column 1"),
        (text(lab(None)), '{"v4":{}}', "unknown variant `v4`"),
        (text(lab(None)), text(lookalike_room()) + "x", "trailing characters"),
    ]
    for data_lab, lm_room, error in cases:
        with pytest.raises(OSError) as info:
            m.is_data_lab_compatible_with_lookalike_media_dcr_serialized(data_lab, lm_room)
        assert info.value.args[0].startswith("Failed to perform compatibility check: " + error)
    assert m.is_data_lab_compatible_with_lookalike_media_dcr_serialized(
        text(lab(None)) + "\n", text(lookalike_room()) + " \t") is True


def test_created_lab_against_created_lookalike_room():
    from lookalike_media.lal_documents import create as create_room
    from lookalike_media.lal_documents import create_form

    lm_room = text(create_room("v3", create_form(matchingIdFormat="EMAIL")))
    cases = [
        # Rows dropped by default: the room does not know DROP_INVALID_ROWS.
        (create(7, matchingIdFormat="EMAIL", dropInvalidRows=None), False),
        (create(10, matchingIdFormat="EMAIL", dropInvalidRows=False), True),
        # The room requires segments and the same matching-id format.
        (create(10, matchingIdFormat="EMAIL", dropInvalidRows=False, hasSegments=False), False),
        (create(10, matchingIdFormat="STRING", dropInvalidRows=False), False),
    ]
    for data_lab, expected in cases:
        compatible = m.is_data_lab_compatible_with_lookalike_media_dcr_serialized(text(data_lab), lm_room)
        assert compatible is expected
