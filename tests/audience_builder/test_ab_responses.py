"""Audience builder responses: the driver's ZelResponse to each request kind,
decoded against the request text into the JSON answer."""

import json

import pytest

import _tzr_py
from ab_messages import room, stored_room
from zel_helpers import error_after, response, set_room
from test_ab_requests import COMPUTE_KINDS, KIND_NAMES, PUBLISH_LEAVES, UNPUBLISH_LEAVES

decompile = _tzr_py.decompile_ab_media_response_serialized
PREFIX = "Failed to decompile Audience Builder response: "
UNEXPECTED = "Unexpected ZelResponse, cannot decompile as AbMediaResponse"

PAYLOAD = {"target_ref": "a", "audiences": []}


def request_text(kind):
    """A readable request of the kind; its payload does not matter to the decoder."""
    if kind in PUBLISH_LEAVES:
        payload = {"dataRoomIdHex": "01", "datasetHashHex": "02", "encryptionKeyHex": "03",
                   "scopeIdHex": "04"}
    elif kind in COMPUTE_KINDS:
        payload = {"dataRoomIdHex": "01", "scopeIdHex": "04"}
        sends = COMPUTE_KINDS[kind][1]
        if "generate" in sends:
            payload["generateAudience"] = PAYLOAD
        if "lal" in sends:
            payload["lalAudience"] = PAYLOAD
    elif kind == "publishDataRoom":
        payload = {"dataRoom": room(None), "showOrganizationLogo": False,
                   "requirePassword": False}
    else:
        payload = {"dataRoomIdHex": "zz"}  # never decoded here
    return json.dumps({kind: payload})


EXPECTED_TAG = {**{k: 8 for k in PUBLISH_LEAVES}, **{k: 10 for k in UNPUBLISH_LEAVES},
                **{k: 11 for k in COMPUTE_KINDS}, "retrievePublishedDatasets": 9,
                "retrieveDataRoom": 3, "publishDataRoom": 2}


@pytest.fixture(scope="module")
def zel(pb):
    return pb.zel


def error_of(text, data):
    return error_after(PREFIX, decompile, text, data)


@pytest.mark.parametrize("kind", COMPUTE_KINDS)
def test_compute_kinds_report_node_and_job(zel, kind):
    def fill(m):
        m.job_id = b"\x0a\xff"
    assert decompile(request_text(kind), response(zel, 11, fill)) == json.dumps(
        {kind: {"computeNodeName": COMPUTE_KINDS[kind][0], "jobIdHex": "0aff"}},
        separators=(",", ":"))
    assert json.loads(decompile(request_text(kind), response(zel, 11)))[kind]["jobIdHex"] == ""


@pytest.mark.parametrize("kind", list(PUBLISH_LEAVES) + list(UNPUBLISH_LEAVES))
def test_acknowledgements(zel, kind):
    assert decompile(request_text(kind), response(zel, EXPECTED_TAG[kind])) == '{"%s":{}}' % kind
    # Publications and removals are not interchangeable.
    other = 10 if EXPECTED_TAG[kind] == 8 else 8
    assert error_of(request_text(kind), response(zel, other)) == UNEXPECTED


@pytest.mark.parametrize("kind", KIND_NAMES)
def test_every_kind_fails_on_failures_missing_and_foreign_kinds(zel, kind):
    text = request_text(kind)
    assert error_of(text, response(zel, 1, "driver says no")) == "driver says no"
    assert error_of(text, response(zel, 1, "")) == ""
    assert error_of(text, b"\x00") == "zel_response not set"
    assert error_of(text, b"").startswith("failed to decode Protobuf message: ")
    assert error_of(text, b"\x05\x00").startswith("failed to decode Protobuf message: ")
    foreign = 4 if EXPECTED_TAG[kind] != 4 else 5
    assert error_of(text, response(zel, foreign)) == UNEXPECTED
    other = 11 if EXPECTED_TAG[kind] != 11 else 9
    assert error_of(text, response(zel, other)) == UNEXPECTED


def test_the_request_is_read_first(zel):
    assert error_of('{"computeInsights": {}}', b"") == (
        "missing field `dataRoomIdHex` at line 1 column 22")
    # Bytes after the response are not read.
    data = response(zel, 11, lambda m: setattr(m, "job_id", b"\x01")) + b"\xff\xff"
    assert json.loads(decompile(request_text("computeInsights"), data)) == {
        "computeInsights": {"computeNodeName": "compute_insights", "jobIdHex": "01"}}


def test_publish_data_room(zel):
    text = request_text("publishDataRoom")

    def created(m):
        m.data_room_id = b"\x0a\xff"
    assert decompile(text, response(zel, 2, created)) == '{"publishDataRoom":{"dataRoomId":"0aff"}}'

    def refused(m):
        error = m.data_room_validation_error
        error.message = "bad room"
        error.compute_node_id = "node"
        error.permission_index = 3
        error.authentication_method_id = ""
    assert error_of(text, response(zel, 2, refused)) == (
        "bad room, compute_node_id: node, permission_index: 3, authentication_method_iid: ")
    assert error_of(text, response(zel, 2)) == "create_data_room_response not set"


def test_retrieve_published_datasets(zel):
    def fill(m):
        for leaf, digest in [("segments", b"\x01"), ("Segments", b"\x02"), ("audiences.json", b"\x03"),
                             ("matching", b"\xab"), ("segments", b"\x0c"), ("users", b"\x04")]:
            entry = m.published_datasets.add()
            entry.leaf_id = leaf
            entry.dataset_hash = digest
    assert decompile(request_text("retrievePublishedDatasets"), response(zel, 9, fill)) == (
        '{"retrievePublishedDatasets":{"audiencesDatasetHashHex":null,'
        '"matchingDatasetHashHex":"ab","demographicsDatasetHashHex":null,'
        '"segmentsDatasetHashHex":"0c","embeddingsDatasetHashHex":null}}')


def test_retrieve_data_room(zel, pb):
    document, compiled = stored_room(_tzr_py)
    text = request_text("retrieveDataRoom")

    def fill(representation, data_room=compiled):
        def set_fields(m):
            if data_room is not None:
                set_room(m.data_room, data_room)
            if representation is not None:
                m.high_level_representation = representation
        return set_fields

    # The stored text is read and written again in the writer's form.
    spaced = json.dumps(json.loads(document), indent=1).encode() + b"\n "
    answer = decompile(text, response(zel, 3, fill(spaced)))
    assert answer == '{"retrieveDataRoom":{"dataRoom":%s}}' % document

    assert error_of(text, response(zel, 3, fill(None, None))) == "data_room not set"
    assert error_of(text, response(zel, 3, fill(None))) == (
        "High-level representation not set in DCR, cannot interpret as Media DCR")
    assert error_of(text, response(zel, 3, fill(b""))) == (
        "EOF while parsing a value at line 1 column 0")
    assert error_of(text, response(zel, 3, fill(document.encode() + b"x"))).startswith(
        "trailing characters")
    assert error_of(text, response(zel, 3, fill(json.dumps(room({"v9": {}})).encode()))) == (
        "Unknown media insights computation definition")
    # A room that the document does not reproduce is refused with both rooms.
    changed = pb.data_room.DataRoom()
    changed.ParseFromString(compiled)
    changed.description += " (changed)"
    message = error_of(text, response(zel, 3, fill(document.encode(),
                                                    changed.SerializeToString())))
    assert message.startswith("The recompiled Audience Builder DCR representation did not "
                              "reproduce, verification failed\nGot:\nDataRoom {")
    assert "\nRecompiled:\nDataRoom {" in message
