"""Audience builder room documents: reading with the lenient compute slot,
the canonical written form, creation, compile dispatch, features,
requirements and the upgrade to the latest compute version."""

import json
import re

import pytest

import _tzr_py
from ab_messages import CONSUMES, compute_record, room, v6_creation

POSITION = re.compile(r" at line \d+ column \d+$")
FEATURES = "Failed to get features for Audience Builder DCR: "
REQUIREMENTS = "Failed to get requirements for Audience Builder DCR: "
COMPILE = "Failed to compile Audience Builder DCR: "
UPGRADE = "Failed to upgrade Audience Builder DCR: "
CREATE = "Failed to create Audience Builder DCR: "

UNKNOWN_COMPUTES = [None, "v6", [], {}, {"v7": {}}, {"V6": compute_record()}, 5,
                    {"v6": compute_record(), "v5": compute_record()},
                    {"v6": {k: v for k, v in compute_record().items() if k != "name"}},
                    {"v6": compute_record(name=None)}, {"v6": None}]


def error_of(function, text):
    with pytest.raises(OSError) as info:
        function(text)
    return str(info.value)


@pytest.mark.parametrize("compute", UNKNOWN_COMPUTES)
def test_unknown_computes_answer_features_but_do_not_compile(compute):
    text = json.dumps(room(compute, features=["B", "A", "B"]))
    assert _tzr_py.get_ab_media_dcr_features_serialized(text) == ["B", "A", "B"]
    assert json.loads(_tzr_py.get_ab_media_data_room_requirements_serialized(text)) == CONSUMES
    assert error_of(_tzr_py.compile_ab_media_dcr_serialized, text) == (
        COMPILE + "Unknown media insights computation definition")
    assert error_of(_tzr_py.upgrade_ab_media_dcr_to_latest, text) == (
        UPGRADE + "Cannot convert an unknown compute payload to a next version")


def test_canonical_form():
    # Whitespace, an unknown key, the array forms and the key order are not kept.
    record = compute_record()
    text = ('  {"v0": {"comment": [1, {"x": 2}], "compute": {"v6": %s}, "consumes": [[], null],'
            ' "features": ["F"]}}\n\t' % json.dumps(list(record.values())))
    written = _tzr_py.upgrade_ab_media_dcr_to_latest(text)
    assert written == json.dumps(
        room({"v6": record}, features=["F"], consumes={"optional": [], "required": None}),
        separators=(",", ":"))
    assert _tzr_py.upgrade_ab_media_dcr_to_latest(written) == written


@pytest.mark.parametrize("version", ["v0", "v1", "v2", "v3", "v4", "v5", "v6"])
def test_upgrade_carries_every_value_to_v6(version):
    record = compute_record(dataPartnerEmails=["dp@example.com"],
                            hashMatchingIdWith="SHA256_HEX")
    features = ["ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_INSIGHTS"]
    upgraded = json.loads(_tzr_py.upgrade_ab_media_dcr_to_latest(
        json.dumps(room({version: record}, features=features))))
    assert upgraded == room({"v6": record}, features=features)
    assert list(upgraded["v0"]["compute"]["v6"]) == list(record)


def test_missing_rate_limits_take_their_defaults():
    record = compute_record()
    del record["rateLimitPublishDataWindowSeconds"], record["rateLimitPublishDataNumPerWindow"]
    upgraded = json.loads(_tzr_py.upgrade_ab_media_dcr_to_latest(json.dumps(room({"v3": record}))))
    v6 = upgraded["v0"]["compute"]["v6"]
    assert (v6["rateLimitPublishDataWindowSeconds"], v6["rateLimitPublishDataNumPerWindow"]) == (
        604800, 10)


@pytest.mark.parametrize("text, description", [
    ('{"v1": {}}', "unknown variant `v1`, expected `v0`"),
    ('"v0"', 'invalid type: unit variant, expected newtype variant'),
    ('{"v0": {"features": [], "consumes": {"optional": []}, "compute": null}, "v1": {}}',
     "expected value"),
    ('{"v0": {"features": [], "consumes": {"optional": []}}}', "missing field `compute`"),
    ('{"v0": {"compute": null}}', "missing field `features`"),
    ('{"v0": {"compute": null, "features": [], "consumes": {"optional": []}, "compute": 1}}',
     "duplicate field `compute`"),
    ('{"v0": [[], {"optional": []}]}',
     "invalid length 2, expected struct AbMediaDcrInner with 3 elements"),
    ('{"v0": [[], {"optional": []}, null, 1]}', "trailing characters"),
    ('{"v0": "x"}', 'invalid type: string "x", expected struct AbMediaDcrInner'),
    ('{"v0": {"features": [], "consumes": {"optional": []}, "compute": null}} x',
     "trailing characters"),
    ("[]", "expected value"),
    ("", "EOF while parsing a value"),
])
def test_document_reading_errors(text, description):
    for function, prefix in [(_tzr_py.get_ab_media_dcr_features_serialized, FEATURES),
                             (_tzr_py.get_ab_media_data_room_requirements_serialized, REQUIREMENTS),
                             (_tzr_py.compile_ab_media_dcr_serialized, COMPILE)]:
        message = error_of(function, text)
        assert message.startswith(prefix)
        assert POSITION.sub("", message[len(prefix):]) == description
    # The upgrade reports the same error in its debug form.
    message = error_of(_tzr_py.upgrade_ab_media_dcr_to_latest, text)
    assert message.startswith('Failed to decode input: Error(' + json.dumps(description) +
                              ", line: ")


def test_nesting_limit_covers_the_whole_document():
    def nested(depth):
        # The document and its inner record open two levels, "consumes" a third.
        op = {"has": {"name": "F", "details": {"type": "SUPPORTED"}}}
        for _ in range(depth):
            op = {"and": [op]}
        return json.dumps(room(None, consumes={"optional": [], "required": op}))
    assert _tzr_py.get_ab_media_dcr_features_serialized(nested(60)) == ["ENABLE_INSIGHTS"]
    message = error_of(_tzr_py.get_ab_media_dcr_features_serialized, nested(70))
    assert POSITION.sub("", message) == FEATURES + "recursion limit exceeded"


@pytest.mark.parametrize("version", ["v0", "v1", "v2", "v3", "v4", "v5", "v6"])
def test_created_rooms_keep_their_version_and_compile(version, pb):
    document = _tzr_py.create_ab_media_dcr_serialized(v6_creation(version))
    stored = json.loads(document)
    assert list(stored["v0"]["compute"]) == [version]
    assert stored["v0"]["compute"][version]["id"] == "ab-room"
    assert _tzr_py.get_ab_media_dcr_features_serialized(document) == stored["v0"]["features"]
    data_room, rest = pb.framed(pb.data_room.DataRoom,
                                _tzr_py.compile_ab_media_dcr_serialized(document))
    assert data_room.id == "ab-room" and rest == b""
    # Reading and writing the created document again changes nothing.
    assert _tzr_py.upgrade_ab_media_dcr_to_latest(document).replace(f'"{version}"', '"v6"') == (
        document.replace(f'"{version}"', '"v6"'))


@pytest.mark.parametrize("version", ["v0", "v1"])
def test_first_graph_rooms_compile_as_stored_and_upgraded(version, pb):
    document = _tzr_py.create_ab_media_dcr_serialized(v6_creation(version))
    assert list(json.loads(document)["v0"]["compute"]) == [version]
    stored, rest = pb.framed(pb.data_room.DataRoom, _tzr_py.compile_ab_media_dcr_serialized(document))
    assert rest == b"" and "ingest_matching" in [e.id for e in stored.initial_configuration.elements]
    # Upgraded to v6 they compile to v6's graph, with the features they were created with.
    upgraded = _tzr_py.upgrade_ab_media_dcr_to_latest(document)
    assert json.loads(upgraded)["v0"]["features"] == json.loads(document)["v0"]["features"]
    data_room, rest = pb.framed(pb.data_room.DataRoom, _tzr_py.compile_ab_media_dcr_serialized(upgraded))
    assert data_room.id == "ab-room" and rest == b""


def test_upgraded_rooms_compile_with_their_stored_features():
    document = _tzr_py.create_ab_media_dcr_serialized(v6_creation())
    stored = json.loads(document)
    compute = stored["v0"]["compute"].pop("v6")
    stored["v0"]["compute"]["v1"] = compute
    older = json.dumps(stored)
    # As stored, the v1 record compiles to its own graph.
    assert _tzr_py.compile_ab_media_dcr_serialized(older) != (
        _tzr_py.compile_ab_media_dcr_serialized(document))
    upgraded = _tzr_py.upgrade_ab_media_dcr_to_latest(older)
    assert upgraded == document
    assert _tzr_py.compile_ab_media_dcr_serialized(upgraded) == (
        _tzr_py.compile_ab_media_dcr_serialized(document))


@pytest.mark.parametrize("text, description", [
    ('{"v7": {}}', "unknown variant `v7`, expected one of `v0`, `v1`, `v2`, `v3`, `v4`, `v5`, `v6`"),
    ('"v6"', "invalid type: unit variant, expected newtype variant"),
    (v6_creation().replace('"id": "ab-room", ', ""), "missing field `id`"),
    (v6_creation() + "}", "trailing characters"),
])
def test_creation_errors(text, description):
    message = error_of(_tzr_py.create_ab_media_dcr_serialized, text)
    assert message.startswith(CREATE)
    assert POSITION.sub("", message[len(CREATE):]) == description


def test_requirements_are_written_compactly():
    text = json.dumps(room(None, consumes={"required": None, "optional": [
        {"name": "F", "details": {"type": "SUPPORTED"}}]}))
    assert _tzr_py.get_ab_media_data_room_requirements_serialized(text) == (
        '{"optional":[{"name":"F","details":{"type":"SUPPORTED"}}],"required":null}')
    assert _tzr_py.get_ab_media_dcr_features_serialized(json.dumps(room(None, features=[]))) == []
