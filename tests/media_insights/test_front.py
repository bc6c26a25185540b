"""The media insights room front from Python: reading the stored document with
its lenient compute, features, requirements, the upgrade to the latest compute
version, and the versions this build cannot create or compile yet."""

import json

import pytest

import _tzr_py
from mi_room_documents import (CONSUMES, FEATURES, KEYS_17, compute_record, document, text)

UNKNOWN_COMPUTES = [
    None,
    {"v6": compute_record(5)},
    {"v4": compute_record(4), "v5": compute_record(5)},
    "v5",
    {"v5": {k: v for k, v in compute_record(5).items() if k != "name"}},
    {"v5": dict(compute_record(5), rateLimitPublishDataWindowSeconds=86400.0)},
    {"v0": dict(compute_record(0), id=None)},
    {"v3": [1, 2]},
    [],
    17,
]


@pytest.mark.parametrize("compute", UNKNOWN_COMPUTES)
def test_unknown_compute_keeps_features_and_requirements(compute):
    room = text(document(compute))
    assert _tzr_py.get_media_insights_dcr_features_serialized(room) == FEATURES
    assert json.loads(_tzr_py.get_media_insights_data_room_requirements_serialized(room)) == CONSUMES
    with pytest.raises(OSError) as info:
        _tzr_py.compile_media_insights_dcr_serialized(room)
    assert info.value.args == ("Failed to compile Media Insights DCR: "
                               "Unknown media insights computation definition",)
    with pytest.raises(OSError) as info:
        _tzr_py.upgrade_media_insights_dcr_to_latest(room)
    assert info.value.args == ("Failed to upgrade Media Insights DCR: "
                               "Cannot convert an unknown compute payload to a next version",)


def test_requirements_are_written_compactly_with_both_keys():
    room = text(document(None, consumes={"optional": [], "extra": 1}))
    assert (_tzr_py.get_media_insights_data_room_requirements_serialized(room)
            == '{"optional":[],"required":null}')
    spaced = json.dumps(document(None), indent=2)
    assert (_tzr_py.get_media_insights_data_room_requirements_serialized(spaced)
            == text(CONSUMES))


def test_features_are_returned_as_stored_in_a_new_list():
    room = text(document(None, features=[]))
    first = _tzr_py.get_media_insights_dcr_features_serialized(room)
    second = _tzr_py.get_media_insights_dcr_features_serialized(room)
    assert first == [] and first is not second


READ_ERRORS = [
    ("", "EOF while parsing a value at line 1 column 0"),
    # Refused after the tag is read, where the reader keeps no position.
    ('"v0"', "invalid type: unit variant, expected newtype variant"),
    ('{"v1":{}}', "unknown variant `v1`, expected `v0` at line 1 column 5"),
    ('{"v0":{"features":[],"consumes":{"optional":[]}}}', "missing field `compute` at line 1 column 48"),
    ('{"v0":{"consumes":{"optional":[]}}}', "missing field `features` at line 1 column 34"),
    ('{"v0":{"features":[],"features":[]}}', "duplicate field `features` at line 1 column 31"),
    ('{"v0":[[],{"optional":[]}]}',
     "invalid length 2, expected struct MediaInsightsDcrInner with 3 elements at line 1 column 26"),
    ('{"v0":5}', "invalid type: integer `5`, expected struct MediaInsightsDcrInner at line 1 column 7"),
    ('{"v0":[[],{"optional":[]},null]} {}', "trailing characters at line 1 column 34"),
    ('{"v0":[[],{"optional":[]},null],"x":1}', "expected value at line 1 column 31"),
]


@pytest.mark.parametrize("room,error", READ_ERRORS)
def test_document_reading_errors(room, error):
    for function, prefix in [
        (_tzr_py.get_media_insights_dcr_features_serialized, "Failed to get features for MIDCR: "),
        (_tzr_py.get_media_insights_data_room_requirements_serialized,
         "Failed to get requirements for MIDCR: "),
        (_tzr_py.compile_media_insights_dcr_serialized, "Failed to compile Media Insights DCR: "),
    ]:
        with pytest.raises(OSError) as info:
            function(room)
        assert info.value.args == (prefix + error,)


def test_upgrade_reports_reading_errors_in_debug_form():
    with pytest.raises(OSError) as info:
        _tzr_py.upgrade_media_insights_dcr_to_latest("")
    assert info.value.args == ('Failed to decode input: Error("EOF while parsing a value", '
                               'line: 1, column: 0)',)


def test_array_form_and_extra_keys_of_the_inner_record():
    inner_array = '{"v0":[["A"],{"optional":[]},null]}'
    assert _tzr_py.get_media_insights_dcr_features_serialized(inner_array) == ["A"]
    room = document({"v5": compute_record(5)})
    room["v0"]["name"] = "ignored"
    upgraded = _tzr_py.upgrade_media_insights_dcr_to_latest(text(room))
    assert "ignored" not in upgraded
    assert list(json.loads(upgraded)["v0"]) == ["features", "consumes", "compute"]


@pytest.mark.parametrize("version", range(6))
def test_upgrade_carries_every_value_to_v5(version):
    partners = ["dp@example.com"] if version >= 2 else None
    record = compute_record(version, data_partners=partners)
    upgraded = _tzr_py.upgrade_media_insights_dcr_to_latest(text(document({f"v{version}": record})))
    expected = dict(compute_record(5, data_partners=partners))
    assert upgraded == text(document({"v5": expected}))
    # Upgrading the result again changes nothing.
    assert _tzr_py.upgrade_media_insights_dcr_to_latest(upgraded) == upgraded


def test_upgrade_of_v0_gives_no_data_partners_and_applies_rate_limit_defaults():
    record = compute_record(0)
    del record["rateLimitPublishDataWindowSeconds"], record["rateLimitPublishDataNumPerWindow"]
    del record["modelEvaluation"], record["hashMatchingIdWith"]
    upgraded = json.loads(_tzr_py.upgrade_media_insights_dcr_to_latest(
        text(document({"v0": record}))))
    v5 = upgraded["v0"]["compute"]["v5"]
    assert list(v5) == KEYS_17
    assert v5["dataPartnerEmails"] is None and v5["hashMatchingIdWith"] is None
    assert v5["modelEvaluation"] is None
    assert (v5["rateLimitPublishDataWindowSeconds"], v5["rateLimitPublishDataNumPerWindow"]) == (604800, 10)
    assert upgraded["v0"]["features"] == FEATURES and upgraded["v0"]["consumes"] == CONSUMES


def test_compute_read_from_its_array_form():
    values = list(compute_record(5).values())[:15]  # without the two rate limits
    upgraded = json.loads(_tzr_py.upgrade_media_insights_dcr_to_latest(
        text(document({"v5": values}))))
    v5 = upgraded["v0"]["compute"]["v5"]
    assert v5["id"] == "room-1" and v5["rateLimitPublishDataWindowSeconds"] == 604800


CREATE_ERRORS = [
    ('{"v6":{}}', "unknown variant `v6`, expected one of `v0`, `v1`, `v2`, `v3`, `v4`, `v5` "
                  "at line 1 column 5"),
    ('"v5"', "invalid type: unit variant, expected newtype variant"),
    ('{5:{}}', "invalid type: integer `5`, expected variant identifier at line 1 column 2"),
    ("", "EOF while parsing a value at line 1 column 0"),
]


@pytest.mark.parametrize("parameters,error", CREATE_ERRORS)
def test_creation_envelope_errors(parameters, error):
    with pytest.raises(OSError) as info:
        _tzr_py.create_media_insights_dcr_serialized(parameters)
    assert info.value.args == ("Failed to create Media Insights DCR: " + error,)
