"""Lookalike media requests and responses: each request kind compiles to its
driver request, each response kind decodes to its JSON answer, and the
reader's and decoder's errors."""

import json
import re

import pytest

import _tzr_py as m
from lal_documents import compile_document, create, create_form, room_with
from media_requests import (EMPTY_AUTH, PUBLISH_LEAVES, ROOM, SCOPE, UNPUBLISH_LEAVES, computed,
                            publish_dataset_request, published, request, room_id_requests, unpublished)
from zel_helpers import error_after, framed, response, set_room, unframe

compile_request = m.compile_lookalike_media_request_serialized
decompile = m.decompile_lookalike_media_response_serialized
REQUEST_PREFIX = "Failed to compile LMDCR request: "
RESPONSE_PREFIX = "Failed to decompile LMDCR response: "

KINDS = [
    "publishDataRoom", "retrieveDataRoom", "publishAdvertiserDataset",
    "publishPublisherUsersDataset", "unpublishPublisherUsersDataset", "unpublishAdvertiserDataset",
    "unpublishDemographicsDataset", "unpublishEmbeddingsDataset", "unpublishSegmentsDataset",
    "retrievePublishedDatasets", "calculateOverlapBasic", "calculateOverlapInsights",
    "publishDemographicsDataset", "publishSegmentsDataset", "publishEmbeddingsDataset",
    "publishActivatedAudiencesConfig", "unpublishActivatedAudiencesConfig",
    "calculateModelledAudienceInsights", "calculateModelledAudienceInsightsView",
    "computeAudienceSizes", "getLookalikeAudience", "viewPublishedActivatedAudiences",
    "viewActivatedAudiences", "ingestAudiencesReport", "retrieveModelQualityReport",
]
COMPUTE_NODES = {
    "calculateOverlapBasic": "overlap_basic",
    "calculateOverlapInsights": "consentless_overlap_insights",
    "calculateModelledAudienceInsights": "modelled_audience_insights",
    "calculateModelledAudienceInsightsView": "modelled_audience_insights_view",
    "computeAudienceSizes": "compute_audience_sizes",
    "viewPublishedActivatedAudiences": "view_published_activated_audiences",
    "viewActivatedAudiences": "view_activated_audiences",
    "ingestAudiencesReport": "ingest_audiences_report",
    "retrieveModelQualityReport": "retrieve_model_quality_report",
}


@pytest.fixture(scope="module")
def zel(pb):
    return pb.zel


def request_error(text, auth=EMPTY_AUTH):
    return error_after(REQUEST_PREFIX, compile_request, text, auth)


# ---- requests ------------------------------------------------------------------------

def test_room_id_kinds(zel):
    for text, expected in room_id_requests(zel):
        assert compile_request(text, EMPTY_AUTH) == expected
    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":"00ff"}}', EMPTY_AUTH) == \
        bytes.fromhex("080a001a040a0200ff")


@pytest.mark.parametrize("kind,leaf", UNPUBLISH_LEAVES.items())
def test_unpublish_kinds(zel, kind, leaf):
    assert compile_request(request(kind, dataRoomIdHex=ROOM), EMPTY_AUTH) == unpublished(zel, leaf)


@pytest.mark.parametrize("kind,leaf", PUBLISH_LEAVES.items())
def test_publish_dataset_kinds(zel, kind, leaf):
    assert compile_request(publish_dataset_request(kind), EMPTY_AUTH) == published(zel, leaf)


@pytest.mark.parametrize("kind,node", COMPUTE_NODES.items())
def test_compute_kinds(zel, kind, node):
    assert compile_request(request(kind, dataRoomIdHex=ROOM, scopeIdHex=SCOPE), EMPTY_AUTH) == \
        computed(zel, node)


@pytest.mark.parametrize("audience, parameter", [
    ({"audienceType": "a", "reach": 1000}, '{"audienceType":"a","reach":1000.0}'),
    ({"reach": 0.1, "audienceType": "a", "other": {"x": [1]}}, '{"audienceType":"a","reach":0.1}'),
    (["seed \"1\"", 3], '{"audienceType":"seed \\"1\\"","reach":3.0}'),
])
def test_get_lookalike_audience(zel, audience, parameter):
    text = request("getLookalikeAudience", dataRoomIdHex=ROOM, scopeIdHex=SCOPE,
                   requestedAudience=audience)
    assert compile_request(text, EMPTY_AUTH) == \
        computed(zel, "get_lookalike_audience", [("requested_audience.json", parameter)])


@pytest.mark.parametrize("logo, password, options", [
    (False, False, "022003"),
    (True, True, "06100118012003"),
])
def test_publish_data_room(zel, pb, logo, password, options):
    document = create("v3", create_form())
    text = request("publishDataRoom", dataRoom=document, showOrganizationLogo=logo,
                   requirePassword=password)
    message = zel.ZelRequest()
    body, rest = unframe(compile_request(text, EMPTY_AUTH))
    assert rest == b""
    message.ParseFromString(body)
    created = message.CreateDataRoomRequest
    assert created.data_room_metadata == bytes.fromhex(options)
    assert created.high_level_representation == m.create_lookalike_media_data_room_serialized(
        json.dumps({"v3": {"v3": create_form()}})).encode()
    assert created.data_room == compile_document(pb, document)


def test_user_auth_only_changes_field_one(zel):
    auth = zel.UserAuth()
    auth.pki.signature = b"\x01\x02"
    given = framed(auth)
    text = request("viewActivatedAudiences", dataRoomIdHex="01", scopeIdHex="02")
    first = zel.ZelRequest()
    first.ParseFromString(unframe(compile_request(text, EMPTY_AUTH))[0])
    second = zel.ZelRequest()
    second.ParseFromString(unframe(compile_request(text, given))[0])
    assert second.user_auth == auth
    second.user_auth.Clear()
    second.user_auth.SetInParent()
    assert first == second


@pytest.mark.parametrize("text, message", [
    (request("publishSegmentsDataset", dataRoomIdHex="0", datasetHashHex="zz",
             encryptionKeyHex="", scopeIdHex="g"), "Invalid character 'z' at position 0"),
    (request("publishSegmentsDataset", dataRoomIdHex="0", datasetHashHex="00",
             encryptionKeyHex="", scopeIdHex=""), "Odd number of digits"),
    (request("calculateOverlapBasic", dataRoomIdHex="00", scopeIdHex="00g0"),
     "Invalid character 'g' at position 2"),
])
def test_hex_errors(text, message):
    assert request_error(text) == message


@pytest.mark.parametrize("text, message", [
    ('{"calculateOverlapBasic":{}}', "missing field `dataRoomIdHex`"),
    ('{"calculateOverlapBasic":{"dataRoomIdHex":""}}', "missing field `scopeIdHex`"),
    ('{"publishSegmentsDataset":{"dataRoomIdHex":"","datasetHashHex":""}}',
     "missing field `encryptionKeyHex`"),
    ('{"calculateOverlapBasic":[""]}', "invalid length 1, expected struct variant "
     "LookalikeMediaRequest::CalculateOverlapBasic with 2 elements"),
    ('{"retrieveDataRoom":[]}', "invalid length 0, expected struct variant "
     "LookalikeMediaRequest::RetrieveDataRoom with 1 element"),
    ('{"calculateOverlapBasic":["","",""]}', "trailing characters"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"","dataRoomIdHex":""}}',
     "duplicate field `dataRoomIdHex`"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":null}}', "invalid type: null, expected a string"),
    ('{"retrieveDataRoom":7}',
     "invalid type: integer `7`, expected struct variant LookalikeMediaRequest::RetrieveDataRoom"),
    ('{"getLookalikeAudience":{"dataRoomIdHex":"","scopeIdHex":"","requestedAudience":'
     '{"audienceType":"a"}}}', "missing field `reach`"),
    ('{"getLookalikeAudience":{"dataRoomIdHex":"","scopeIdHex":"","requestedAudience":'
     '{"audienceType":"a","reach":"1"}}}', 'invalid type: string "1", expected f32'),
    ('{"publishDataRoom":{"dataRoom":{"v9":{}},"showOrganizationLogo":0,"requirePassword":0}}',
     "unknown variant `v9`, expected one of `v0`, `v1`, `v2`, `v3`"),
    ('"retrieveDataRoom"', "invalid type: unit variant, expected struct variant"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":""},"retrieveDataRoom":{}}', "expected value"),
    ('{"RetrieveDataRoom":{}}', "unknown variant `RetrieveDataRoom`, expected one of "
     + ", ".join(f"`{k}`" for k in KINDS)),
])
def test_request_reading_errors(text, message):
    error = request_error(text)
    assert error.startswith(message), error
    assert re.search(r" at line \d+ column \d+$", error)


def test_publish_flags_must_be_booleans():
    document = create("v3", create_form())
    text = request("publishDataRoom", dataRoom=document, showOrganizationLogo=1,
                   requirePassword=False)
    assert request_error(text).startswith("invalid type: integer `1`, expected a boolean")
    text = request("publishDataRoom", dataRoom=document, showOrganizationLogo=False)
    assert request_error(text).startswith("missing field `requirePassword`")


def test_bad_user_auth_after_a_good_request():
    text = request("retrieveDataRoom", dataRoomIdHex="")
    assert request_error(text, b"").startswith("failed to decode Protobuf message: ")
    with pytest.raises(TypeError):
        compile_request(text, bytearray(b"\x00"))
    # A bad request wins over bad authentication.
    assert request_error('{"x":{}}', b"").startswith("unknown variant `x`")


# ---- responses -----------------------------------------------------------------------

def decompile_error(text, data):
    return error_after(RESPONSE_PREFIX, decompile, text, data)


@pytest.mark.parametrize("kind", list(PUBLISH_LEAVES) + list(UNPUBLISH_LEAVES))
def test_dataset_answers_are_empty(zel, kind):
    payload = {"dataRoomIdHex": "", "datasetHashHex": "", "encryptionKeyHex": "", "scopeIdHex": ""}
    if kind.startswith("unpublish"):
        payload = {"dataRoomIdHex": ""}
    field = 8 if kind.startswith("publish") else 10
    other = 10 if field == 8 else 8
    assert decompile(json.dumps({kind: payload}), response(zel, field)) == '{"%s":{}}' % kind
    assert decompile_error(json.dumps({kind: payload}), response(zel, other)) == \
        "Unexpected ZelResponse, cannot decompile as MediaResponse"


@pytest.mark.parametrize("kind,node",
                         {**COMPUTE_NODES, "getLookalikeAudience": "get_lookalike_audience"}.items())
def test_compute_answers(zel, kind, node):
    payload = {"dataRoomIdHex": "", "scopeIdHex": ""}
    if kind == "getLookalikeAudience":
        payload["requestedAudience"] = {"audienceType": "a", "reach": 1}

    def job(msg):
        msg.job_id = b"\x00\xab"

    assert decompile(json.dumps({kind: payload}), response(zel, 11, job)) == \
        '{"%s":{"computeNodeName":"%s","jobIdHex":"00ab"}}' % (kind, node)


def test_published_datasets_answer(zel):
    def fill(msg):
        for leaf, digest in [("segments", b"\x01"), ("activated_audiences.json", b"\x09"),
                             ("audiences", b"\xaa"), ("segments", b"\x02")]:
            entry = msg.published_datasets.add()
            entry.leaf_id, entry.dataset_hash, entry.user = leaf, digest, "u"

    text = json.dumps({"retrievePublishedDatasets": {"dataRoomIdHex": ""}})
    assert decompile(text, response(zel, 9, fill)) == (
        '{"retrievePublishedDatasets":{"advertiserDatasetHashHex":"aa",'
        '"publisherDatasetHashHex":null,"demographicsDatasetHashHex":null,'
        '"segmentsDatasetHashHex":"02","embeddingsDatasetHashHex":null}}')


def publish_request():
    return json.dumps({"publishDataRoom": {"dataRoom": create("v3", create_form()),
                                           "showOrganizationLogo": False,
                                           "requirePassword": False}})


def test_publish_data_room_answers(zel):
    def room_id(msg):
        msg.data_room_id = b"\x0a\xff"

    assert decompile(publish_request(), response(zel, 2, room_id)) == \
        '{"publishDataRoom":{"dataRoomId":"0aff"}}'

    def refused(msg):
        msg.data_room_validation_error.message = "bad"
        msg.data_room_validation_error.compute_node_id = "n"
        msg.data_room_validation_error.permission_index = 3

    assert decompile_error(publish_request(), response(zel, 2, refused)) == \
        "bad, compute_node_id: n, permission_index: 3"
    assert decompile_error(publish_request(), response(zel, 2)) == \
        "create_data_room_response not set"


def retrieved(zel, pb, document, room=None, representation=None):
    def fill(msg):
        if room is not None:
            set_room(msg.data_room, room)
        if representation is not None:
            msg.high_level_representation = representation
    return response(zel, 3, fill)


RETRIEVE = json.dumps({"retrieveDataRoom": {"dataRoomIdHex": "00"}})


def test_retrieve_data_room_answer(zel, pb):
    document = create("v1", create_form())
    compiled = compile_document(pb, document).SerializeToString()
    spaced = json.dumps(document, indent=1).encode()
    answer = decompile(RETRIEVE, retrieved(zel, pb, document, compiled, spaced))
    assert answer == '{"retrieveDataRoom":{"dataRoom":' + json.dumps(document, separators=(",", ":")) + "}}"


def test_retrieve_data_room_errors(zel, pb):
    document = create("v3", create_form())
    room = compile_document(pb, document)
    compiled = room.SerializeToString()
    representation = json.dumps(document).encode()
    assert decompile_error(RETRIEVE, retrieved(zel, pb, document, None, representation)) == \
        "data_room not set"
    assert decompile_error(RETRIEVE, retrieved(zel, pb, document, compiled, None)) == \
        "High-level representation not set in DCR, cannot interpret as Media DCR"
    assert decompile_error(RETRIEVE, retrieved(zel, pb, document, compiled, b"")).startswith(
        "EOF while parsing a value")
    # Another name recompiles to another room.
    other = json.dumps(room_with(document, name="Other")).encode()
    message = decompile_error(RETRIEVE, retrieved(zel, pb, document, compiled, other))
    assert message.startswith("The recompiled Media DCR representation did not reproduce, "
                              "verification failed\nGot:\n")
    assert "\nRecompiled:\n" in message
    assert message.index('"Lookalike room"') < message.index("\nRecompiled:\n") < \
        message.index('"Other"')


@pytest.mark.parametrize("data, message", [
    (b"", "failed to decode Protobuf message: "),
    (b"\x00", "zel_response not set"),
])
def test_response_decoding_errors(data, message):
    assert decompile_error(RETRIEVE, data).startswith(message)


def test_driver_failure_and_wrong_kind(zel):
    assert decompile_error(RETRIEVE, response(zel, 1, "driver says no")) == "driver says no"
    assert decompile_error(RETRIEVE, response(zel, 8)) == \
        "Unexpected ZelResponse, cannot decompile as MediaResponse"
    # The request is read first, even when the response is broken too.
    assert decompile_error('{"x":{}}', b"").startswith("unknown variant `x`")
