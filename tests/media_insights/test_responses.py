"""Media insights responses: the driver's ZelResponse to each request kind,
decoded against the request text into the JSON answer."""

import json

import pytest

import _tzr_py
from mi_room_documents import UNKNOWN_COMPUTE_ROOM, stored_room
from zel_helpers import error_after, response, set_room

decompile = _tzr_py.decompile_media_insights_response_serialized
PREFIX = "Failed to decompile MIDCR response: "
UNEXPECTED = "Unexpected ZelResponse, cannot decompile as MediaResponse"

COMPUTE_NODES = {
    "computeInsights": "compute_insights",
    "computeAvailableAudiences": "compute_available_audiences",
    "computeOverlapStatistics": "compute_overlap_statistics",
    "getAudienceUserList": "get_audience_user_list",
    "getAudienceUserListForAdvertiser": "get_audience_user_list_for_advertiser",
    "getAudiencesForPublisher": "get_audiences_for_publisher",
    "getAudiencesForAdvertiser": "get_audiences_for_advertiser",
    "ingestAudiencesReport": "ingest_audiences_report",
    "retrieveModelQualityReport": "retrieve_model_quality_report",
}
PUBLISH_KINDS = ["publishAdvertiserDataset", "publishPublisherUsersDataset",
                 "publishDemographicsDataset", "publishSegmentsDataset",
                 "publishEmbeddingsDataset", "publishActivatedAudiencesConfig"]
UNPUBLISH_KINDS = ["unpublishPublisherUsersDataset", "unpublishAdvertiserDataset",
                   "unpublishDemographicsDataset", "unpublishEmbeddingsDataset",
                   "unpublishSegmentsDataset", "unpublishActivatedAudiencesConfig"]
AUDIENCE = {"audience_type": "a", "activation_type": "b"}


def request_text(kind):
    """A readable request of the kind; its payload does not matter to the decoder."""
    if kind in PUBLISH_KINDS:
        payload = {"dataRoomIdHex": "01", "datasetHashHex": "02", "encryptionKeyHex": "03",
                   "scopeIdHex": "04"}
    elif kind in ("getAudienceUserList", "getAudienceUserListForAdvertiser"):
        payload = {"dataRoomIdHex": "01", "scopeIdHex": "04", "requestedAudience": AUDIENCE}
    elif kind in COMPUTE_NODES:
        payload = {"dataRoomIdHex": "01", "scopeIdHex": "04"}
    else:
        payload = {"dataRoomIdHex": "01"}
    return json.dumps({kind: payload})


# Every kind whose payload holds a room id only, with the tag that answers it.
EXPECTED_TAG = {**{k: 8 for k in PUBLISH_KINDS}, **{k: 10 for k in UNPUBLISH_KINDS},
                **{k: 11 for k in COMPUTE_NODES}, "retrievePublishedDatasets": 9,
                "retrieveDataRoom": 3}


@pytest.fixture(scope="module")
def zel(pb):
    return pb.zel


def error_of(text, data):
    return error_after(PREFIX, decompile, text, data)


@pytest.mark.parametrize("kind,node", COMPUTE_NODES.items())
def test_compute_kinds_answer_with_node_and_job(zel, kind, node):
    def job(m):
        m.job_id = bytes.fromhex("0aff")

    assert decompile(request_text(kind), response(zel, 11, job)) == \
        json.dumps({kind: {"computeNodeName": node, "jobIdHex": "0aff"}}, separators=(",", ":"))
    assert json.loads(decompile(request_text(kind), response(zel, 11))) == \
        {kind: {"computeNodeName": node, "jobIdHex": ""}}


@pytest.mark.parametrize("kind", PUBLISH_KINDS + UNPUBLISH_KINDS)
def test_dataset_kinds_answer_with_no_fields(zel, kind):
    assert decompile(request_text(kind), response(zel, EXPECTED_TAG[kind])) == f'{{"{kind}":{{}}}}'


@pytest.mark.parametrize("kind", list(EXPECTED_TAG))
def test_every_other_tag_is_unexpected(zel, kind):
    text = request_text(kind)
    for tag in range(2, 24):
        if tag == EXPECTED_TAG[kind]:
            continue
        assert error_of(text, response(zel, tag)) == UNEXPECTED, tag


@pytest.mark.parametrize("kind", list(EXPECTED_TAG))
def test_failure_text_is_the_error(zel, kind):
    for text in ("the driver refused: no such room", ""):
        assert error_of(request_text(kind), response(zel, 1, text)) == text


def test_no_kind_and_undecodable_bytes():
    text = request_text("computeInsights")
    assert error_of(text, b"\x00") == "zel_response not set"
    assert error_of(text, b"") == "failed to decode Protobuf message: invalid varint"
    assert error_of(text, b"\x05\x5a\x02") == "failed to decode Protobuf message: buffer underflow"
    assert error_of(text, b"\x02\x5a\x05").startswith("failed to decode Protobuf message: ")


def test_request_is_read_before_the_response():
    assert error_of("{", b"") == "EOF while parsing a value at line 1 column 1"
    assert error_of('"computeInsights"', b"\x00") == \
        "invalid type: unit variant, expected struct variant"
    assert error_of('{"computeInsights":{"dataRoomIdHex":"01"}}', b"\x00") == \
        "missing field `scopeIdHex` at line 1 column 41"


def test_payload_content_is_not_looked_at(zel):
    text = '{"computeInsights":{"dataRoomIdHex":"not hex","scopeIdHex":"z"}}'
    assert json.loads(decompile(text, response(zel, 11))) == \
        {"computeInsights": {"computeNodeName": "compute_insights", "jobIdHex": ""}}


def test_bytes_after_the_response_are_ignored(zel):
    data = response(zel, 10) + b"\xff\xff garbage"
    assert decompile(request_text("unpublishSegmentsDataset"), data) == \
        '{"unpublishSegmentsDataset":{}}'


def published(zel, *datasets):
    def fill(m):
        for leaf, digest in datasets:
            d = m.published_datasets.add()
            d.leaf_id = leaf
            d.user = "someone@example.com"
            d.timestamp = 1700000000
            d.dataset_hash = digest
    return response(zel, 9, fill)


NO_HASHES = {"advertiserDatasetHashHex": None, "publisherDatasetHashHex": None,
             "demographicsDatasetHashHex": None, "segmentsDatasetHashHex": None,
             "embeddingsDatasetHashHex": None}


def test_published_datasets_by_leaf(zel):
    text = request_text("retrievePublishedDatasets")
    assert decompile(text, published(zel)) == (
        '{"retrievePublishedDatasets":{"advertiserDatasetHashHex":null,'
        '"publisherDatasetHashHex":null,"demographicsDatasetHashHex":null,'
        '"segmentsDatasetHashHex":null,"embeddingsDatasetHashHex":null}}')
    got = json.loads(decompile(text, published(
        zel, ("matching", b"\x01"), ("activated_audiences.json", b"\x03"), ("matching", b"\x02"),
        ("Matching", b"\x04"))))
    assert got == {"retrievePublishedDatasets": {**NO_HASHES, "publisherDatasetHashHex": "02"}}
    got = json.loads(decompile(text, published(
        zel, ("embeddings", b"\xAB\xCD"), ("segments", b""), ("demographics", b"\x00\x10"),
        ("audiences", bytes(range(32))), ("matching", b"\xff"))))
    assert got == {"retrievePublishedDatasets": {
        "advertiserDatasetHashHex": bytes(range(32)).hex(), "publisherDatasetHashHex": "ff",
        "demographicsDatasetHashHex": "0010", "segmentsDatasetHashHex": "",
        "embeddingsDatasetHashHex": "abcd"}}


def test_argument_kinds():
    with pytest.raises(TypeError):
        decompile(request_text("computeInsights"), bytearray(b"\x00"))
    with pytest.raises(TypeError):
        decompile(None, b"\x00")


# ---- rooms ----------------------------------------------------------------------------------------

def publish_request(document=json.dumps(UNKNOWN_COMPUTE_ROOM)):
    # The room is not looked at: a readable document is enough.
    return json.dumps({"publishDataRoom": {"dataRoom": json.loads(document),
                                           "showOrganizationLogo": False,
                                           "requirePassword": True}})


def retrieve_request():
    return json.dumps({"retrieveDataRoom": {"dataRoomIdHex": "01"}})


def created(zel, fill):
    return response(zel, 2, fill)


def test_publish_data_room_answers(zel):
    text = publish_request()

    def with_id(m):
        m.data_room_id = bytes.fromhex("01AB")

    def with_empty_id(m):
        m.data_room_id = b""

    assert decompile(text, created(zel, with_id)) == '{"publishDataRoom":{"dataRoomId":"01ab"}}'
    assert decompile(text, created(zel, with_empty_id)) == '{"publishDataRoom":{"dataRoomId":""}}'
    assert error_of(text, created(zel, None)) == "create_data_room_response not set"
    for tag in range(3, 24):
        assert error_of(text, response(zel, tag)) == UNEXPECTED
    assert error_of(text, response(zel, 1, "quota exceeded")) == "quota exceeded"


def test_refused_publication_is_the_flattened_validation_error(zel):
    def refused(m):
        m.data_room_validation_error.message = "bad"
        m.data_room_validation_error.compute_node_id = "n"

    assert error_of(publish_request(), created(zel, refused)) == "bad, compute_node_id: n"


def retrieved(zel, data_room=None, representation=None):
    def fill(m):
        if data_room is not None:
            set_room(m.data_room, data_room)
        if representation is not None:
            m.high_level_representation = representation
        m.commits.add()
    return response(zel, 3, fill)


def test_retrieve_data_room_refusals(zel):
    document = json.dumps(UNKNOWN_COMPUTE_ROOM, separators=(",", ":"))
    any_room = b"\x0a\x01r"  # any room message: these fail before comparing
    text = retrieve_request()
    assert error_of(text, retrieved(zel)) == "data_room not set"
    assert error_of(text, retrieved(zel, representation=document.encode())) == "data_room not set"
    assert error_of(text, retrieved(zel, any_room)) == \
        "High-level representation not set in DCR, cannot interpret as Media DCR"
    assert error_of(text, retrieved(zel, any_room, b"{}")) == "expected value at line 1 column 2"
    assert error_of(text, retrieved(zel, any_room, document.encode() + b" x")) == \
        f"trailing characters at line 1 column {len(document) + 2}"
    assert error_of(text, retrieved(zel, any_room, document.encode())) == \
        "Unknown media insights computation definition"


@pytest.fixture(scope="module")
def room():
    return stored_room(_tzr_py)


def test_retrieve_data_room_verifies_and_answers_the_written_document(zel, room):
    document, compiled = room
    # Stored with other whitespace, key order and an unknown key: the answer holds the
    # written form.
    inner = json.loads(document)["v0"]
    stored = json.dumps({"v0": {"compute": inner["compute"], "extra": {"x": [1]},
                                "features": inner["features"], "consumes": inner["consumes"]}},
                        indent=3).encode()
    answer = decompile(retrieve_request(), retrieved(zel, compiled, stored))
    assert answer == '{"retrieveDataRoom":{"dataRoom":' + document + "}}"


def test_retrieve_data_room_that_does_not_reproduce(zel, room, pb):
    document, compiled = room
    text = retrieve_request()
    # A stored room that differs from the recompiled one in a single field.
    changed = pb.data_room.DataRoom()
    changed.ParseFromString(compiled)
    changed.description = changed.description + " (edited)"
    got = error_of(text, retrieved(zel, changed.SerializeToString(), document.encode()))
    head = ("The recompiled Media DCR representation did not reproduce, verification failed\n"
            "Got:\n")
    assert got.startswith(head)
    got_dump, recompiled_dump = got[len(head):].split("\nRecompiled:\n")
    assert "(edited)" in got_dump and "(edited)" not in recompiled_dump
    assert got_dump.count("\n") > 10 and recompiled_dump.count("\n") > 10
