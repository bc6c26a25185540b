"""Media insights requests: reading the request document and compiling each kind
into the driver's length-delimited ZelRequest, with the caller's UserAuth."""

import json
import re
import struct

import pytest

import _tzr_py
from mi_room_documents import UNKNOWN_COMPUTE_ROOM, stored_room
from media_requests import (EMPTY_AUTH, PUBLISH_LEAVES, ROOM, SCOPE, UNPUBLISH_LEAVES, computed,
                            publish_dataset_request, published, request, room_id_requests, unpublished)
from zel_helpers import error_after, expected_request, framed, set_room, unframe

compile_request = _tzr_py.compile_media_insights_request_serialized
PREFIX = "Failed to compile MIDCR request: "

KIND_NAMES = [
    "publishDataRoom", "retrieveDataRoom", "publishAdvertiserDataset",
    "publishPublisherUsersDataset", "unpublishPublisherUsersDataset",
    "unpublishAdvertiserDataset", "unpublishDemographicsDataset", "unpublishEmbeddingsDataset",
    "unpublishSegmentsDataset", "retrievePublishedDatasets", "computeInsights",
    "publishDemographicsDataset", "publishSegmentsDataset", "publishEmbeddingsDataset",
    "publishActivatedAudiencesConfig", "unpublishActivatedAudiencesConfig",
    "computeAvailableAudiences", "computeOverlapStatistics", "getAudienceUserList",
    "getAudienceUserListForAdvertiser", "getAudiencesForPublisher", "getAudiencesForAdvertiser",
    "ingestAudiencesReport", "retrieveModelQualityReport",
]

COMPUTE_NODES = {
    "computeInsights": "compute_insights",
    "computeAvailableAudiences": "compute_available_audiences",
    "computeOverlapStatistics": "compute_overlap_statistics",
    "getAudiencesForPublisher": "get_audiences_for_publisher",
    "getAudiencesForAdvertiser": "get_audiences_for_advertiser",
    "ingestAudiencesReport": "ingest_audiences_report",
    "retrieveModelQualityReport": "retrieve_model_quality_report",
}
AUDIENCE_NODES = {
    "getAudienceUserList": "get_audience_user_list",
    "getAudienceUserListForAdvertiser": "get_audience_user_list_for_advertiser",
}

POSITION = re.compile(r" at line \d+ column \d+$")


@pytest.fixture(scope="module")
def zel(pb):
    return pb.zel


def error_of(text, auth=EMPTY_AUTH):
    return error_after(PREFIX, compile_request, text, auth)


# ---- each kind compiles to its driver request ----------------------------------------------

def test_room_id_kinds(zel):
    # Upper- and lower-case digits read alike; the bytes are the decoded text.
    for text, expected in room_id_requests(zel):
        assert compile_request(text, EMPTY_AUTH) == expected


@pytest.mark.parametrize("kind,leaf", UNPUBLISH_LEAVES.items())
def test_unpublish_kinds(zel, kind, leaf):
    assert compile_request(request(kind, dataRoomIdHex=ROOM), EMPTY_AUTH) == unpublished(zel, leaf)


@pytest.mark.parametrize("kind,leaf", PUBLISH_LEAVES.items())
def test_publish_dataset_kinds(zel, kind, leaf):
    assert compile_request(publish_dataset_request(kind), EMPTY_AUTH) == published(zel, leaf)


@pytest.mark.parametrize("kind,node", COMPUTE_NODES.items())
def test_compute_kinds_send_no_parameter(zel, kind, node):
    assert compile_request(request(kind, dataRoomIdHex=ROOM, scopeIdHex=SCOPE), EMPTY_AUTH) == \
        computed(zel, node)


@pytest.mark.parametrize("kind,node", AUDIENCE_NODES.items())
@pytest.mark.parametrize("audience,parameter", [
    ({"audience_type": "a", "activation_type": "b"},
     '{"audience_type":"a","activation_type":"b","reach":null}'),
    ({"activation_type": "b", "reach": None, "audience_type": "a", "other": [1, {"x": None}]},
     '{"audience_type":"a","activation_type":"b","reach":null}'),
    (["a", "b"], '{"audience_type":"a","activation_type":"b","reach":null}'),
    (["lookalike", "retarget", 22],
     '{"audience_type":"lookalike","activation_type":"retarget","reach":22.0}'),
    ({"audience_type": "a", "activation_type": "b", "reach": 0.22},
     '{"audience_type":"a","activation_type":"b","reach":0.22}'),
    ({"audience_type": "a", "activation_type": "b", "reach": 2.5e-1},
     '{"audience_type":"a","activation_type":"b","reach":0.25}'),
    ({"audience_type": "é\"\n", "activation_type": "", "reach": -3},
     '{"audience_type":"é\\"\\n","activation_type":"","reach":-3.0}'),
])
def test_audience_list_kinds_send_the_requested_audience(zel, kind, node, audience, parameter):
    text = request(kind, dataRoomIdHex=ROOM, scopeIdHex=SCOPE, requestedAudience=audience)
    assert compile_request(text, EMPTY_AUTH) == \
        computed(zel, node, [("requested_audience.json", parameter)])


def test_very_large_and_small_reach_stay_32_bit_floats(zel):
    for reach in (3.0e38, 1.5e-40, 123456789):
        text = request("getAudienceUserList", dataRoomIdHex="", scopeIdHex="",
                       requestedAudience={"audience_type": "a", "activation_type": "b",
                                          "reach": reach})
        message = zel.ZelRequest()
        message.ParseFromString(unframe(compile_request(text, EMPTY_AUTH))[0])
        written = json.loads(message.ExecuteComputeRequest.parameters["requested_audience.json"])
        as_f32 = struct.unpack("<f", struct.pack("<f", reach))[0]
        assert struct.pack("<f", written["reach"]) == struct.pack("<f", as_f32)


def test_documented_bytes():
    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":"00ff"}}', EMPTY_AUTH) == \
        bytes.fromhex("080a001a040a0200ff")
    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":"00FF"}}', EMPTY_AUTH) == \
        bytes.fromhex("080a001a040a0200ff")
    assert compile_request('{"unpublishPublisherUsersDataset":{"dataRoomIdHex":"01"}}', EMPTY_AUTH) \
        == bytes.fromhex("110a00520d0a010112086d61746368696e67")
    # An empty id is an empty field, not written inside the kind.
    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":""}}', EMPTY_AUTH) == \
        bytes.fromhex("040a001a00")


def test_user_auth_is_carried_with_its_known_fields(zel):
    auth = zel.UserAuth()
    auth.pki.cert_chain_pem = b"-----BEGIN CERTIFICATE-----"
    auth.pki.signature = b"\x01\x02"
    auth.pki.id_mac = b"\xff"
    body = auth.SerializeToString()
    # An unknown field (99, varint) is dropped; bytes after the message are ignored.
    extra = bytes([0x98, 0x06, 0x07])
    given = bytes([len(body) + len(extra)]) + body + extra + b"trailing"

    def room_id(m):
        m.data_room_id = b"\x01"

    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":"01"}}', given) == \
        expected_request(zel, auth, RetrieveDataRoomRequest=room_id)


def test_whitespace_key_order_unknown_keys_and_array_form_read_alike():
    plain = compile_request('{"computeInsights":{"dataRoomIdHex":"bb","scopeIdHex":"aa"}}', EMPTY_AUTH)
    for text in [
        ' \t\r\n{ "computeInsights" :\n{ "scopeIdHex" : "aa" ,\t"dataRoomIdHex":"bb" } }\n ',
        '{"computeInsights":{"x":[1,{"y":null}],"dataRoomIdHex":"bb","scopeIdHex":"aa","z":"q"}}',
        '{"computeInsights":["bb","aa"]}',
        '{"computeInsights":{"dataRoom\\u0049dHex":"bb","scopeIdHex":"a\\u0061"}}',
    ]:
        assert compile_request(text, EMPTY_AUTH) == plain


def test_skipped_values_do_not_count_toward_nesting():
    deep = "[" * 200 + "]" * 200
    text = '{"retrieveDataRoom":{"skip":' + deep + ',"dataRoomIdHex":"01"}}'
    assert compile_request(text, EMPTY_AUTH) == bytes.fromhex("070a001a030a0101")


# ---- reader errors ------------------------------------------------------------------------------

ALL_KINDS = ", ".join(f"`{k}`" for k in KIND_NAMES)


@pytest.mark.parametrize("text,message", [
    ("", "EOF while parsing a value at line 1 column 0"),
    ("   ", "EOF while parsing a value at line 1 column 3"),
    ("[]", "expected value at line 1 column 1"),
    ("{}", "expected value at line 1 column 2"),
    ('{"retrieveDataRoom"', "EOF while parsing an object at line 1 column 19"),
    ('{"retrieveDataRoom" 1', "expected `:` at line 1 column 21"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"01"}', "EOF while parsing an object at line 1 column 42"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"01"},"computeInsights":{}}',
     "expected value at line 1 column 42"),
    ('{1:{}}', "invalid type: integer `1`, expected variant identifier at line 1 column 2"),
    ('"retrieveDataRoom"', "invalid type: unit variant, expected struct variant"),
    ('"nothing"', f"unknown variant `nothing`, expected one of {ALL_KINDS} at line 1 column 9"),
    ('{"RetrieveDataRoom":{}}',
     f"unknown variant `RetrieveDataRoom`, expected one of {ALL_KINDS} at line 1 column 19"),
    ('{"retrieveDataRoom":{}}', "missing field `dataRoomIdHex` at line 1 column 22"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"a","dataRoomIdHex":"b"}}',
     "duplicate field `dataRoomIdHex` at line 1 column 56"),
    ('{"retrieveDataRoom":[]}',
     "invalid length 0, expected struct variant MediaInsightsRequest::RetrieveDataRoom with 1 element"
     " at line 1 column 22"),
    ('{"computeInsights":["bb"]}',
     "invalid length 1, expected struct variant MediaInsightsRequest::ComputeInsights with 2 elements"
     " at line 1 column 25"),
    ('{"computeInsights":["bb","aa","cc"]}', "trailing characters at line 1 column 31"),
    ('{"publishDataRoom":null}',
     "invalid type: null, expected struct variant MediaInsightsRequest::PublishDataRoom"
     " at line 1 column 23"),
    ('{"retrieveDataRoom":"01"}',
     'invalid type: string "01", expected struct variant MediaInsightsRequest::RetrieveDataRoom'
     " at line 1 column 24"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":1}}',
     "invalid type: integer `1`, expected a string at line 1 column 38"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"01"}} x', "trailing characters at line 1 column 45"),
    ('{"retrieveDataRoom":{"dataRoomIdHex":"01}}', "EOF while parsing a string at line 1 column 42"),
])
def test_reader_errors(text, message):
    assert error_of(text) == message


@pytest.mark.parametrize("payload,message", [
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": None},
     "invalid type: null, expected struct RequestedAudiencePayload"),
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": ["a"]},
     "invalid length 1, expected struct RequestedAudiencePayload with 3 elements"),
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": ["a", "b", 1, 2]},
     "trailing characters"),
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": {}},
     "missing field `audience_type`"),
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": {"audience_type": "a"}},
     "missing field `activation_type`"),
    ({"dataRoomIdHex": "", "scopeIdHex": "",
      "requestedAudience": {"audience_type": "a", "activation_type": "b", "reach": "1"}},
     'invalid type: string "1", expected f32'),
    ({"dataRoomIdHex": "", "scopeIdHex": "", "requestedAudience": {"audience_type": 1}},
     "invalid type: integer `1`, expected a string"),
    ({"dataRoomIdHex": "", "scopeIdHex": ""}, "missing field `requestedAudience`"),
])
def test_requested_audience_errors(payload, message):
    got = error_of(json.dumps({"getAudienceUserList": payload}))
    assert POSITION.search(got)
    assert POSITION.sub("", got) == message


def test_reach_given_twice_fails_even_after_null():
    text = ('{"getAudienceUserList":{"dataRoomIdHex":"","scopeIdHex":"","requestedAudience":'
            '{"audience_type":"a","activation_type":"b","reach":null,"reach":1}}}')
    assert POSITION.sub("", error_of(text)) == "duplicate field `reach`"


def test_reach_beyond_32_bit_range_is_refused():
    # It could not be written back as a number, so it is refused at reading.
    text = ('{"getAudienceUserList":{"dataRoomIdHex":"","scopeIdHex":"","requestedAudience":'
            '{"audience_type":"a","activation_type":"b","reach":1e39}}}')
    got = error_of(text)
    assert got.startswith("invalid value: floating point `")
    assert POSITION.sub("", got).endswith("`, expected f32")


@pytest.mark.parametrize("kind", ["publishAdvertiserDataset", "publishSegmentsDataset"])
def test_dataset_payload_missing_keys_in_table_order(kind):
    keys = ["dataRoomIdHex", "datasetHashHex", "encryptionKeyHex", "scopeIdHex"]
    for i, key in enumerate(keys):
        # Every later key missing too: the first one in table order is reported.
        payload = {k: "00" for k in keys[:i]}
        assert POSITION.sub("", error_of(json.dumps({kind: payload}))) == f"missing field `{key}`"
    assert POSITION.sub("", error_of(json.dumps({kind: ["00", "00", "00"]}))) == (
        "invalid length 3, expected struct variant MediaInsightsRequest::"
        f"{kind[0].upper() + kind[1:]} with 4 elements")


def test_every_kind_names_its_own_variant_in_messages():
    variant_names = [k[0].upper() + k[1:] for k in KIND_NAMES]
    for kind, variant in zip(KIND_NAMES, variant_names):
        got = POSITION.sub("", error_of(json.dumps({kind: 5})))
        assert got == f"invalid type: integer `5`, expected struct variant MediaInsightsRequest::{variant}"


# ---- hexadecimal fields ---------------------------------------------------------------------------

@pytest.mark.parametrize("room,message", [
    ("abc", "Odd number of digits"),
    ("0g", "Invalid character 'g' at position 1"),
    ("zz", "Invalid character 'z' at position 0"),
    ("zzz", "Odd number of digits"),
    ("00 1", "Invalid character ' ' at position 2"),
])
def test_hex_errors(room, message):
    assert error_of(request("retrieveDataRoom", dataRoomIdHex=room)) == message
    assert error_of(request("computeInsights", dataRoomIdHex=room, scopeIdHex="")) == message


def test_first_malformed_field_in_decoding_order_is_reported():
    # Publications decode the hash first, then the room id, the key and the scope.
    publication = dict(dataRoomIdHex="0", datasetHashHex="x0", encryptionKeyHex="1",
                       scopeIdHex="2")
    assert error_of(request("publishEmbeddingsDataset", **publication)) == \
        "Invalid character 'x' at position 0"
    publication["datasetHashHex"] = "00"
    assert error_of(request("publishEmbeddingsDataset", **publication)) == "Odd number of digits"
    publication.update(dataRoomIdHex="00", encryptionKeyHex="0q")
    assert error_of(request("publishEmbeddingsDataset", **publication)) == \
        "Invalid character 'q' at position 1"
    publication.update(encryptionKeyHex="00", scopeIdHex="-0")
    assert error_of(request("publishEmbeddingsDataset", **publication)) == \
        "Invalid character '-' at position 0"
    # Computations decode the room id before the scope.
    assert error_of(request("ingestAudiencesReport", dataRoomIdHex="r0", scopeIdHex="s")) == \
        "Invalid character 'r' at position 0"
    assert error_of(request("getAudienceUserList", dataRoomIdHex="00", scopeIdHex="s0",
                            requestedAudience=["a", "b"])) == "Invalid character 's' at position 0"


# ---- the authentication -------------------------------------------------------------------------

def test_authentication_errors_come_after_the_request():
    good = request("retrieveDataRoom", dataRoomIdHex="01")
    assert error_of(good, b"") == "failed to decode Protobuf message: invalid varint"
    assert error_of(good, b"\x05\x0a") == "failed to decode Protobuf message: buffer underflow"
    assert error_of(good, b"\x02\x0a\x05").startswith("failed to decode Protobuf message: ")
    # A request that fails reports its own error whatever the authentication holds.
    assert error_of(request("retrieveDataRoom", dataRoomIdHex="0"), b"") == "Odd number of digits"
    assert error_of("{", b"") == "EOF while parsing a value at line 1 column 1"


def test_argument_kinds():
    good = request("retrieveDataRoom", dataRoomIdHex="01")
    with pytest.raises(TypeError):
        compile_request(good, bytearray(b"\x00"))
    with pytest.raises(TypeError):
        compile_request(good.encode(), b"\x00")
    assert compile_request(input=good, user_auth_serialized=b"\x00") == \
        compile_request(good, b"\x00")


# ---- publishing a room ----------------------------------------------------------------------------

@pytest.fixture(scope="module")
def room():
    return stored_room(_tzr_py)


@pytest.mark.parametrize("logo,password,options", [
    (False, False, "022004"),
    (True, False, "04100120" "04"),
    (False, True, "04180120" "04"),
    (True, True, "06100118012004"),
])
def test_publish_data_room(zel, room, logo, password, options):
    document, compiled = room
    # The request's whitespace, key order and unknown keys do not reach the driver:
    # the document is sent in its written form.
    doc = json.loads(document)
    inner = doc["v0"]
    reordered = {"v0": {"unknown": [1, {"a": None}], "compute": inner["compute"],
                        "consumes": inner["consumes"], "features": inner["features"]}}
    text = json.dumps({"publishDataRoom": {"requirePassword": password, "dataRoom": reordered,
                                           "showOrganizationLogo": logo}}, indent=2)

    def fill(m):
        set_room(m.data_room, compiled)
        m.high_level_representation = document.encode()
        m.data_room_metadata = bytes.fromhex(options)

    assert compile_request(text, EMPTY_AUTH) == expected_request(zel, CreateDataRoomRequest=fill)
    options_message = zel.DataRoomMetadata(show_organization_logo=logo,
                                                 require_password=password, room_kind=4)
    assert framed(options_message) == bytes.fromhex(options)


def test_publish_data_room_errors():
    doc = json.loads(json.dumps(UNKNOWN_COMPUTE_ROOM))
    for payload, message in [
        ({"showOrganizationLogo": True, "requirePassword": True}, "missing field `dataRoom`"),
        ({"dataRoom": doc}, "missing field `showOrganizationLogo`"),
        ({"dataRoom": doc, "showOrganizationLogo": True}, "missing field `requirePassword`"),
        ({"dataRoom": doc, "showOrganizationLogo": 1, "requirePassword": True},
         "invalid type: integer `1`, expected a boolean"),
        ([doc, True], "invalid length 2, expected struct variant "
                      "MediaInsightsRequest::PublishDataRoom with 3 elements"),
    ]:
        got = error_of(json.dumps({"publishDataRoom": payload}))
        assert POSITION.search(got)
        assert POSITION.sub("", got) == message
    # The room reader's own errors come through unchanged.
    got = error_of(json.dumps({"publishDataRoom": {"dataRoom": {"v9": {}},
                                                   "showOrganizationLogo": True,
                                                   "requirePassword": True}}))
    assert POSITION.sub("", got) == "unknown variant `v9`, expected `v0`"
    # A compute that no version reads is kept as unknown and refused by the compiler,
    # before the authentication is decoded.
    text = json.dumps({"publishDataRoom": [doc, False, False]})
    assert error_of(text) == "Unknown media insights computation definition"
    assert error_of(text, b"") == "Unknown media insights computation definition"


def test_room_values_count_toward_nesting():
    def with_compute(compute):
        d = json.loads(json.dumps(UNKNOWN_COMPUTE_ROOM))
        d["v0"]["compute"] = compute
        return json.dumps({"publishDataRoom": [d, False, False]})

    # Request (1), payload (2), room envelope (3), inner record (4): a compute of n
    # nested arrays is read whole to level 4 + n.
    assert error_of(with_compute(json.loads("[" * 123 + "]" * 123))) == \
        "Unknown media insights computation definition"
    got = error_of(with_compute(json.loads("[" * 124 + "]" * 124)))
    assert POSITION.search(got)
    assert POSITION.sub("", got) == "recursion limit exceeded"
    # A value under a key the inner record does not know is skipped, however deep:
    # the request reads, and fails only at compiling.
    d = json.loads(json.dumps(UNKNOWN_COMPUTE_ROOM))
    d["v0"]["skipped"] = json.loads("[" * 300 + "]" * 300)
    text = json.dumps({"publishDataRoom": [d, False, False]})
    assert error_of(text) == "Unknown media insights computation definition"
