"""Audience builder requests: reading the request document (with the audiences
it carries) and compiling each kind into the driver's length-delimited
ZelRequest with the caller's UserAuth."""

import json
import re

import pytest

import _tzr_py
from ab_messages import compute_record, room, stored_room
from media_requests import (EMPTY_AUTH, HASH, KEY, ROOM, SCOPE, computed, published,
                            request, room_id_requests,
                            unpublished)
from zel_helpers import error_after, framed, set_room, unframe

compile_request = _tzr_py.compile_ab_media_request_serialized
PREFIX = "Failed to compile Audience Builder request: "
POSITION = re.compile(r" at line \d+ column \d+$")

KIND_NAMES = [
    "publishDataRoom", "retrieveDataRoom", "publishAudiencesDataset",
    "unpublishAudiencesDataset", "publishMatchingDataset", "unpublishMatchingDataset",
    "publishDemographicsDataset", "unpublishDemographicsDataset", "publishSegmentsDataset",
    "unpublishSegmentsDataset", "publishEmbeddingsDataset", "unpublishEmbeddingsDataset",
    "publishAudiencesJson", "unpublishAudiencesJson", "retrievePublishedDatasets",
    "computeInsights", "getMatchingValidationReport", "getSegmentsValidationReport",
    "getDemographicsValidationReport", "getAudiencesValidationReport",
    "getLookalikeAudienceStatistics", "computeOverlapStatistics",
    "getAudienceUserListForPublisher", "getAudienceUserListForAdvertiser",
    "getAudienceUserListForPublisherLal", "getAudienceUserListForAdvertiserLal",
    "getAudiencesForPublisher", "getAudiencesForAdvertiser", "ingestAudiencesReport",
    "retrieveModelQualityReport", "runCreateAudienceUserList", "runCreateAudienceUserListLal",
    "estimateAudienceSizeForAdvertiser", "estimateAudienceSizeForPublisher",
    "estimateAudienceSizeForAdvertiserLal", "estimateAudienceSizeForPublisherLal",
    "getDataAttributes", "pythonEnvReport",
]

LEAVES = {"Audiences": "audiences", "Matching": "matching", "Demographics": "demographics",
          "Segments": "segments", "Embeddings": "embeddings"}
PUBLISH_LEAVES = {**{f"publish{k}Dataset": v for k, v in LEAVES.items()},
                  "publishAudiencesJson": "audiences.json"}
UNPUBLISH_LEAVES = {"unp" + k[1:]: v for k, v in PUBLISH_LEAVES.items()}

# Compute kinds: node name and the audience payloads they send.
COMPUTE_KINDS = {
    "computeInsights": ("compute_insights", ()),
    "getMatchingValidationReport": ("matching_validation_report", ()),
    "getSegmentsValidationReport": ("segments_validation_report", ()),
    "getDemographicsValidationReport": ("demographics_validation_report", ()),
    "getAudiencesValidationReport": ("audiences_validation_report", ()),
    "getLookalikeAudienceStatistics": ("get_lookalike_audience_statistics_id", ("generate",)),
    "computeOverlapStatistics": ("compute_overlap_statistics", ()),
    "getAudienceUserListForPublisher": ("get_audience_user_list_for_publisher", ("generate",)),
    "getAudienceUserListForAdvertiser": ("get_audience_user_list_for_advertiser", ("generate",)),
    "getAudienceUserListForPublisherLal": ("get_audience_user_list_for_publisher_lal",
                                           ("generate", "lal")),
    "getAudienceUserListForAdvertiserLal": ("get_audience_user_list_for_advertiser_lal",
                                            ("generate", "lal")),
    "getAudiencesForPublisher": ("get_audiences_for_publisher", ()),
    "getAudiencesForAdvertiser": ("get_audiences_for_advertiser", ()),
    "ingestAudiencesReport": ("ingest_audiences_report", ()),
    "retrieveModelQualityReport": ("retrieve_model_quality_report", ()),
    "runCreateAudienceUserList": ("run_create_audience_user_list", ("generate",)),
    "runCreateAudienceUserListLal": ("run_create_audience_user_list_lal", ("generate", "lal")),
    "estimateAudienceSizeForAdvertiser": ("estimate_audience_size_for_advertiser", ("generate",)),
    "estimateAudienceSizeForPublisher": ("estimate_audience_size_for_publisher", ("generate",)),
    "estimateAudienceSizeForAdvertiserLal": ("estimate_audience_size_for_advertiser_lal",
                                             ("generate", "lal")),
    "estimateAudienceSizeForPublisherLal": ("estimate_audience_size_for_publisher_lal",
                                            ("generate", "lal")),
    "getDataAttributes": ("get_data_attributes", ()),
    "pythonEnvReport": ("vx_media_dcr_python_env_report", ()),
}


@pytest.fixture(scope="module")
def zel(pb):
    return pb.zel


def error_of(text, auth=EMPTY_AUTH):
    return error_after(PREFIX, compile_request, text, auth)


def description_of(text, auth=EMPTY_AUTH):
    return POSITION.sub("", error_of(text, auth))


def test_the_table_of_kinds_is_complete():
    assert len(KIND_NAMES) == 38
    assert set(PUBLISH_LEAVES) | set(UNPUBLISH_LEAVES) | set(COMPUTE_KINDS) | {
        "publishDataRoom", "retrieveDataRoom", "retrievePublishedDatasets"} == set(KIND_NAMES)


def test_room_id_kinds(zel):
    for text, expected in room_id_requests(zel):
        assert compile_request(text, EMPTY_AUTH) == expected
    assert compile_request('{"retrieveDataRoom":{"dataRoomIdHex":"0a0B"}}', EMPTY_AUTH) == \
        bytes.fromhex("080a001a040a020a0b")
    # An empty id is not written inside the kind.
    assert compile_request('{"retrieveDataRoom":[""]}', EMPTY_AUTH) == bytes.fromhex("040a001a00")


@pytest.mark.parametrize("kind,leaf", UNPUBLISH_LEAVES.items())
def test_unpublish_kinds(zel, kind, leaf):
    assert compile_request(request(kind, dataRoomIdHex=ROOM), EMPTY_AUTH) == unpublished(zel, leaf)


@pytest.mark.parametrize("kind,leaf", PUBLISH_LEAVES.items())
def test_publish_dataset_kinds(zel, kind, leaf):
    # The payload's keys in another order than the other room kinds' tests.
    text = request(kind, scopeIdHex=SCOPE, encryptionKeyHex=KEY, datasetHashHex=HASH,
                   dataRoomIdHex=ROOM)
    assert compile_request(text, EMPTY_AUTH) == published(zel, leaf)


AUDIENCES = [{"kind": "advertiser", "id": "a1", "audience_type": "t1"},
             {"kind": "lookalike", "id": "l1", "source_ref": "a1", "reach": 10}]
MUTABLE = {"name": "n", "status": {"published": None}, "created_at": None}
GENERATE = {"target_ref": "a1", "audiences": [dict(AUDIENCES[0], mutable=MUTABLE)]}
LAL = ["l1", [AUDIENCES[1]]]
GENERATE_TEXT = ('{"target_ref":"a1","audiences":[{"kind":"advertiser","id":"a1",'
                 '"audience_type":"t1","audience_size":null,"mutable":{"name":"n",'
                 '"status":"published","created_at":null}}]}')
LAL_TEXT = ('{"target_ref":"l1","audiences":[{"kind":"lookalike","id":"l1","source_ref":"a1",'
            '"reach":10,"exclude_seed_audience":null,"mutable":null}]}')


@pytest.mark.parametrize("kind", COMPUTE_KINDS)
def test_compute_kinds(zel, kind):
    node, payloads = COMPUTE_KINDS[kind]

    parameters = {"generate": ("generate_audience.json", GENERATE_TEXT),
                  "lal": ("lal_audience.json", LAL_TEXT)}
    fields = {"dataRoomIdHex": ROOM, "scopeIdHex": SCOPE}
    if "generate" in payloads:
        fields["generateAudience"] = GENERATE
    if "lal" in payloads:
        fields["lalAudience"] = LAL
    compiled = compile_request(json.dumps({kind: fields}), EMPTY_AUTH)
    assert compiled == computed(zel, node, [parameters[p] for p in payloads])
    # The parameters stand in key order, "generate_audience.json" first.
    if len(payloads) == 2:
        assert compiled.index(b"generate_audience.json") < compiled.index(b"lal_audience.json")


def test_payloads_from_get_parameter_payloads_travel_unchanged(zel):
    texts = [json.dumps(a) for a in AUDIENCES + [
        {"kind": "rulebased", "id": "r", "source_ref": "l1",
         "filters": {"boolean_op": "and", "filters": [
             {"operator": "contains_all_of", "attribute": "x\u00e9\"", "values": ["1"]}]}}]]
    payloads = json.loads(_tzr_py.get_parameter_payloads("r", texts))
    text = request("getAudienceUserListForAdvertiserLal", dataRoomIdHex="", scopeIdHex="",
                   generateAudience=payloads["generate"], lalAudience=payloads["lal"])
    message = zel.ZelRequest()
    message.ParseFromString(unframe(compile_request(text, EMPTY_AUTH))[0])
    parameters = message.ExecuteComputeRequest.parameters
    separators = (",", ":")
    assert parameters["generate_audience.json"] == json.dumps(
        payloads["generate"], separators=separators, ensure_ascii=False)
    assert parameters["lal_audience.json"] == json.dumps(
        payloads["lal"], separators=separators, ensure_ascii=False)


@pytest.mark.parametrize("version", ["v0", "v1", "v6"])
def test_publish_data_room(zel, pb, version):
    document, compiled = stored_room(_tzr_py, version)
    for logo, password, options in [(False, False, "022005"), (True, False, "04100120 05"),
                                    (True, True, "061001180120 05")]:
        # The room is sent as written by the room writer, whatever the request's spacing.
        text = json.dumps({"publishDataRoom": {"requirePassword": password,
                                               "dataRoom": json.loads(document),
                                               "showOrganizationLogo": logo}}, indent=2)
        body = unframe(compile_request(text, EMPTY_AUTH))[0]
        message = zel.ZelRequest.FromString(body)
        create = message.CreateDataRoomRequest
        expected = zel.ZelRequest()
        set_room(expected.CreateDataRoomRequest.data_room, compiled)
        assert create.data_room == expected.CreateDataRoomRequest.data_room
        # Written again by the runtime, the request is the bytes sent: the room in
        # it is the compiled bytes themselves.
        assert message.SerializeToString(deterministic=True) == body
        assert create.high_level_representation == document.encode()
        assert create.data_room_metadata == bytes.fromhex(options.replace(" ", ""))


def test_publish_data_room_failures():
    unknown = {"dataRoom": room(None), "showOrganizationLogo": False, "requirePassword": False}
    # The room's compile error comes before the authentication bytes are decoded.
    assert error_of(json.dumps({"publishDataRoom": unknown}), b"") == (
        "Unknown media insights computation definition")
    older = dict(unknown, dataRoom=room({"v1": compute_record(publisherEmails=[])}))
    assert error_of(json.dumps({"publishDataRoom": older})) == (
        "User pub@example.com is set as the main publisher, however is not listed in the publisher list []")
    # The room is read in its object form only.
    as_text = dict(unknown, dataRoom=json.dumps(room(None)))
    message = description_of(json.dumps({"publishDataRoom": as_text}))
    assert message.startswith("unknown variant `{") and message.endswith("expected `v0`")


@pytest.mark.parametrize("text, message", [
    (request("retrieveDataRoom", dataRoomIdHex="abc"), "Odd number of digits"),
    (request("retrieveDataRoom", dataRoomIdHex="x"), "Odd number of digits"),
    (request("retrieveDataRoom", dataRoomIdHex="0g"), "Invalid character 'g' at position 1"),
    (request("unpublishAudiencesJson", dataRoomIdHex="\u00e9"), "Invalid character '\u00c3' at position 0"),
    (request("unpublishAudiencesJson", dataRoomIdHex="a\n"), "Invalid character '\\n' at position 1"),
    (request("publishSegmentsDataset", dataRoomIdHex="0g", datasetHashHex="abc",
             encryptionKeyHex="", scopeIdHex=""), "Odd number of digits"),
    (request("publishSegmentsDataset", dataRoomIdHex="zz", datasetHashHex="",
             encryptionKeyHex="", scopeIdHex="0"), "Invalid character 'z' at position 0"),
    (request("computeInsights", dataRoomIdHex="0x", scopeIdHex="0"),
     "Invalid character 'x' at position 1"),
    (request("runCreateAudienceUserListLal", dataRoomIdHex="0", scopeIdHex="0",
             generateAudience=GENERATE, lalAudience=LAL), "Odd number of digits"),
])
def test_hex_errors(text, message):
    assert error_of(text) == message


def test_user_auth_is_decoded_last(zel):
    text = request("computeInsights", dataRoomIdHex="01", scopeIdHex="02")
    assert error_of(text, b"") == "failed to decode Protobuf message: invalid varint"
    assert error_of(text, b"\x05\x0a") == "failed to decode Protobuf message: buffer underflow"
    # A request that fails is reported whatever the authentication holds.
    assert description_of(request("computeInsights", dataRoomIdHex="01"), b"") == (
        "missing field `scopeIdHex`")
    # Bytes after the authentication are not looked at.
    auth = zel.UserAuth()
    auth.pki.signature = b"\x01"
    given = framed(auth) + b"rest"

    def fill(m):
        m.data_room_id = b"\x01"
        m.compute_node_ids.append("compute_insights")
        m.scope_id = b"\x02"

    message = zel.ZelRequest()
    message.user_auth.CopyFrom(auth)
    fill(message.ExecuteComputeRequest)
    assert compile_request(text, given) == framed(message)
    with pytest.raises(TypeError):
        compile_request(text, bytearray(b"\x00"))


ALL_KEYS = ", ".join(f"`{k}`" for k in KIND_NAMES)


@pytest.mark.parametrize("text, description", [
    ('{"PublishDataRoom": {}}', f"unknown variant `PublishDataRoom`, expected one of {ALL_KEYS}"),
    ('"nope"', f"unknown variant `nope`, expected one of {ALL_KEYS}"),
    ('"retrieveDataRoom"', "invalid type: unit variant, expected struct variant"),
    ("[]", "expected value"),
    ("{}", None),
    ("", "EOF while parsing a value"),
    ('{"retrieveDataRoom": ["01"]} x', "trailing characters"),
    ('{"retrieveDataRoom": ["01"], "computeInsights": ["01", "02"]}', "expected value"),
    ('{"computeInsights": {"dataRoomIdHex": "01"}}', "missing field `scopeIdHex`"),
    ('{"publishSegmentsDataset": {"scopeIdHex": "01"}}', "missing field `dataRoomIdHex`"),
    ('{"retrieveDataRoom": {"dataRoomIdHex": "01", "dataRoomIdHex": "01"}}',
     "duplicate field `dataRoomIdHex`"),
    ('{"computeInsights": ["01"]}',
     "invalid length 1, expected struct variant AbMediaRequest::ComputeInsights with 2 elements"),
    ('{"retrieveDataRoom": []}',
     "invalid length 0, expected struct variant AbMediaRequest::RetrieveDataRoom with 1 element"),
    ('{"computeInsights": ["01", "02", "03"]}', "trailing characters"),
    ('{"computeInsights": "01"}',
     'invalid type: string "01", expected struct variant AbMediaRequest::ComputeInsights'),
    ('{"retrieveDataRoom": {"dataRoomIdHex": null}}', "invalid type: null, expected a string"),
    ('{"publishDataRoom": {"dataRoom": null}}', None),
    ('{"runCreateAudienceUserList": {"dataRoomIdHex": "", "scopeIdHex": "", '
     '"generateAudience": null}}',
     "invalid type: null, expected struct RequestedAudiencePayload"),
])
def test_request_reading_errors(text, description):
    message = description_of(text)
    if description is not None:
        assert message == description


def test_unknown_payload_keys_are_skipped():
    text = ('{"computeInsights": {"scopeIdHex": "02", "note": {"a": [1, {"b": null}]}, '
            '"dataRoomIdHex": "01"}}')
    assert compile_request(text, EMPTY_AUTH) == compile_request(
        '{"computeInsights": ["01", "02"]}', EMPTY_AUTH)


def audience_request(*audiences, target="a1"):
    return json.dumps({"runCreateAudienceUserList": {
        "dataRoomIdHex": "", "scopeIdHex": "",
        "generateAudience": {"target_ref": target, "audiences": list(audiences)}}})


KINDS = "expected one of `advertiser`, `lookalike`, `rulebased`"


@pytest.mark.parametrize("audience, description", [
    ({"id": "a", "audience_type": "t"}, "missing field `kind`"),
    ([], "missing field `kind`"),
    ({"kind": "Advertiser"}, f"unknown variant `Advertiser`, {KINDS}"),
    ({"kind": "rule_based"}, f"unknown variant `rule_based`, {KINDS}"),
    ({"kind": ""}, f"unknown variant ``, {KINDS}"),
    ({"kind": 1}, "invalid type: integer `1`, expected variant identifier"),
    ({"kind": None}, "invalid type: null, expected variant identifier"),
    ("advertiser", 'invalid type: string "advertiser", expected internally tagged enum Audience'),
    (["advertiser", "a1", "t1"],
     "invalid length 3, expected struct variant Audience::Advertiser with 4 elements"),
    (["advertiser", "a1"],
     "invalid length 1, expected struct variant Audience::Advertiser with 4 elements"),
    (["lookalike", "l", "a", 10],
     "invalid length 3, expected struct variant Audience::Lookalike with 5 elements"),
    (["rulebased", "r", "a", None],
     "invalid length 3, expected struct variant Audience::RuleBased with 5 elements"),
    (["advertiser", "a1", "t1", 5, None, 0], None),
    ({"kind": "lookalike", "id": "l", "source_ref": "a"}, "missing field `reach`"),
    ({"kind": "lookalike", "id": "l", "source_ref": "a", "reach": -1},
     "invalid value: integer `-1`, expected u32"),
    ({"kind": "lookalike", "id": "l", "source_ref": "a", "reach": 2 ** 32},
     "invalid value: integer `4294967296`, expected u32"),
    ({"kind": "lookalike", "id": "l", "source_ref": "a", "reach": 10.5},
     "invalid type: floating point `10.5`, expected u32"),
    ({"kind": "lookalike", "id": "l", "source_ref": "a", "reach": "10"},
     'invalid type: string "10", expected u32'),
    ({"kind": "advertiser", "id": "a", "audience_type": "t", "mutable": {}},
     "missing field `name`"),
    ({"kind": "advertiser", "id": "a", "audience_type": "t", "mutable": "x"},
     'invalid type: string "x", expected struct MutableAudienceData'),
    ({"kind": "advertiser", "id": "a", "audience_type": "t", "mutable": ["n", "ready"]},
     "invalid length 2, expected struct MutableAudienceData with 3 elements"),
    ({"kind": "advertiser", "id": "a", "audience_type": "t",
      "mutable": {"name": "n", "status": "Published"}},
     "unknown variant `Published`, expected one of `ready`, `published`, "
     "`published_as_intermediate`"),
    ({"kind": "advertiser", "id": "a", "audience_type": "t",
      "mutable": {"name": "n", "status": None}}, None),
    ({"kind": "advertiser", "id": "a", "audience_type": "t",
      "mutable": {"name": "n", "status": {"ready": 1}}}, None),
    ({"kind": "advertiser", "id": "a", "audience_type": "t",
      "mutable": {"name": "n", "status": {}}}, None),
    ({"kind": "rulebased", "id": "r", "source_ref": "a", "combine": [["union", "a"]]},
     "invalid length 2, expected struct AudienceCombinator with 3 elements"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a", "combine": [["union", "a", None, 1]]},
     None),
    ({"kind": "rulebased", "id": "r", "source_ref": "a", "combine": [{}]},
     "missing field `operator`"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a", "combine": [{"source_ref": "a"}]},
     "missing field `operator`"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a", "combine": [{"operator": "union"}]},
     "missing field `source_ref`"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "combine": [{"operator": "UNION", "source_ref": "a"}]},
     "unknown variant `UNION`, expected one of `intersect`, `union`, `diff`"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "combine": [{"operator": "union", "source_ref": "a", "filters": "x"}]},
     'invalid type: string "x", expected struct AudienceFilters'),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "filters": {"boolean_op": "and"}}, "missing field `filters`"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "filters": {"boolean_op": "and", "filters": None}},
     "invalid type: null, expected a sequence"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "filters": {"boolean_op": "and", "filters": [None]}},
     "invalid type: null, expected struct AudienceFilter"),
    ({"kind": "rulebased", "id": "r", "source_ref": "a",
      "filters": {"boolean_op": "and", "filters": [
          {"operator": "empty", "attribute": "x", "values": ["a", 1]}]}},
     "invalid type: integer `1`, expected a string"),
])
def test_audience_reading_errors(audience, description):
    message = description_of(audience_request(audience))
    if description is not None:
        assert message == description
    else:
        assert message


def test_audience_reading_details():
    base = {"kind": "advertiser", "id": "a", "audience_type": "t"}
    # The kind's duplicate is refused, also with the same value.
    text = audience_request(base).replace('"kind": "advertiser"',
                                          '"kind": "advertiser", "kind": "advertiser"')
    assert description_of(text) == "duplicate field `kind`"
    # A syntax error anywhere in an audience comes before the meaning of its fields.
    text = audience_request(dict(base, audience_type=5, x=1)).replace('"x": 1', '"x" 1')
    assert description_of(text) == "expected `:`"
    # Keys of other kinds and unknown keys are skipped; the kind may come last.
    odd = {"id": "a", "audience_type": "t", "reach": "x", "filters": 1, "comment": [1],
           "kind": "advertiser"}
    ok = compile_request(audience_request(odd), EMPTY_AUTH)
    assert ok == compile_request(audience_request(["advertiser", "a", "t", None, None]), EMPTY_AUTH)
    assert b'"audience_size":null,"mutable":null' in ok
    # A duplicated field of the body, also after a null.
    text = audience_request(dict(base, audience_size=None)).replace(
        '"audience_size": null', '"audience_size": null, "audience_size": 1')
    assert description_of(text) == "duplicate field `audience_size`"


@pytest.mark.parametrize("payload, description", [
    ({"audiences": [], "target_ref": "x", "note": 1}, None),
    (["x", []], None),
    (["x"], "invalid length 1, expected struct RequestedAudiencePayload with 2 elements"),
    (["x", [], 1], "trailing characters"),
    ("x", 'invalid type: string "x", expected struct RequestedAudiencePayload'),
    ({"target_ref": "x"}, "missing field `audiences`"),
    ({"target_ref": None, "audiences": []}, "invalid type: null, expected a string"),
])
def test_requested_audience_payloads(zel, payload, description):
    text = json.dumps({"estimateAudienceSizeForPublisher": {
        "dataRoomIdHex": "", "scopeIdHex": "", "generateAudience": payload}})
    if description is not None:
        assert description_of(text) == description
        return
    message = zel.ZelRequest()
    message.ParseFromString(unframe(compile_request(text, EMPTY_AUTH))[0])
    assert message.ExecuteComputeRequest.parameters["generate_audience.json"] == (
        '{"target_ref":"x","audiences":[]}')


def test_duplicate_target_ref():
    text = ('{"getLookalikeAudienceStatistics": {"dataRoomIdHex": "", "scopeIdHex": "", '
            '"generateAudience": {"target_ref": "x", "target_ref": "y", "audiences": []}}}')
    assert description_of(text) == "duplicate field `target_ref`"


def test_nesting_budget_is_shared_by_the_whole_request():
    def nested(depth):
        value = "x"
        for _ in range(depth):
            value = [value]
        return value
    # Payloads of values skipped under unknown keys do not count.
    deep = {"k": nested(500)}
    text = json.dumps({"computeInsights": {"dataRoomIdHex": "", "scopeIdHex": "", "skip": deep}})
    assert compile_request(text, EMPTY_AUTH)
    audience = {"kind": "advertiser", "id": "a", "audience_type": "t", "extra": nested(125)}
    assert description_of(audience_request(audience)) == "recursion limit exceeded"
    audience["extra"] = nested(100)
    assert compile_request(audience_request(audience), EMPTY_AUTH)
