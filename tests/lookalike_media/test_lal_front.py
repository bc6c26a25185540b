"""Lookalike media rooms: the document, creation, features, consumed datasets
and the data-type table, through the module's functions."""

import json
import re

import pytest

import _tzr_py as m
from lal_documents import (compile_document, create, create_form, elements, legacy_room, room_with,
                           v0_create_form)

POSITION = r" at line \d+ column \d+$"


def created(version, form):
    return m.create_lookalike_media_data_room_serialized(json.dumps({"v3": {version: form}}))


# ---- the data type table -------------------------------------------------------------

@pytest.mark.parametrize("data_type, node", [
    ("MATCHING_DATA", "matching"),
    ("SEGMENTS_DATA", "segments"),
    ("DEMOGRAPHICS_DATA", "demographics"),
    ("EMBEDDINGS_DATA", "embeddings"),
    ("segments_data", "Unknown"),
    (" SEGMENTS_DATA", "Unknown"),
    ("SEGMENTS_DATA2", "Unknown"),
    ("", "Unknown"),
])
def test_node_names_from_data_lab_data_type(data_type, node):
    assert m.get_lookalike_media_node_names_from_data_lab_data_type(data_type) == node
    assert m.get_lookalike_media_node_names_from_data_lab_data_type(input=data_type) == node


def test_node_name_of_a_non_text_is_a_type_error():
    with pytest.raises(TypeError):
        m.get_lookalike_media_node_names_from_data_lab_data_type(1)


# ---- creation ------------------------------------------------------------------------

RATE = "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"
ALL_ON = {"enableAuditLogRetrieval": True, "enableDevComputations": True, "enableDebugMode": True,
          "enableRateLimitingOnPublishDataset": True,
          "modelEvaluation": {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": []}}
SEVEN = ["ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS", RATE, "ENABLE_TIMER_REPORT",
         "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE",
         "GENERATE_INSIGHTS_COMPUTATION"]


@pytest.mark.parametrize("version, changes, features", [
    ("v3", {}, [RATE, "ENABLE_TIMER_REPORT", "GENERATE_INSIGHTS_COMPUTATION", "NOISY_OUTPUTS"]),
    ("v3", {"enableRateLimitingOnPublishDataset": False},
     ["ENABLE_TIMER_REPORT", "GENERATE_INSIGHTS_COMPUTATION", "NOISY_OUTPUTS"]),
    ("v3", ALL_ON, SEVEN + ["NOISY_OUTPUTS"]),
    ("v1", ALL_ON, SEVEN),
    ("v2", ALL_ON, SEVEN),
    ("v1", {"modelEvaluation": {"preScopeMerge": [], "postScopeMerge": []}},
     [RATE, "ENABLE_TIMER_REPORT", "ENABLE_MODEL_PERFORMANCE_EVALUATION",
      "GENERATE_INSIGHTS_COMPUTATION"]),
    ("v1", {"enableDebugMode": True, "enableRateLimitingOnPublishDataset": None},
     [RATE, "ENABLE_TIMER_REPORT", "ENABLE_DEBUG_MODE", "GENERATE_INSIGHTS_COMPUTATION"]),
])
def test_features_fixed_at_creation(version, changes, features):
    assert create(version, create_form(**changes))["v3"]["features"] == features


def test_compute_v0_has_no_timer_debug_or_noise_features():
    form = v0_create_form(enableAuditLogRetrieval=True, enableDevComputations=True,
                          enableRateLimitingOnPublishDataset=True)
    assert create("v0", form)["v3"]["features"] == [
        "ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS", RATE,
        "GENERATE_INSIGHTS_COMPUTATION"]


def flag(name, kind, value=None):
    details = {"type": kind} if value is None else {"type": kind, "value": value}
    return {"name": name, "details": details}


@pytest.mark.parametrize("version", ["v0", "v1", "v2", "v3"])
def test_consumed_requirements_by_version(version):
    form = v0_create_form() if version == "v0" else create_form()
    form["matchingIdFormat"] = "HASH_SHA256_HEX"
    consumes = create(version, form)["v3"]["consumes"]
    optional = [flag("DEMOGRAPHICS_DATA", "DATASET"), flag("EMBEDDINGS_DATA", "DATASET")]
    if version != "v0":
        optional.append(flag("MULTIPLE_MATCHING_ID", "SUPPORTED"))
    assert consumes == {
        "optional": optional,
        "required": [flag("MATCHING_DATA", "DATASET"), flag("SEGMENTS_DATA", "DATASET"),
                     flag("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "HASH_SHA256_HEX"),
                     flag("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "UNHASHED")]}


def test_hashing_flag_when_hashed():
    consumes = create("v3", create_form(hashMatchingIdWith="SHA256_HEX"))["v3"]["consumes"]
    assert consumes["required"][3] == flag("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY",
                                           "SHA256_HEX")


def test_stored_record_of_a_v3_form():
    form = create_form(enableAuditLogRetrieval=True, enableDebugMode=True,
                       rateLimitPublishDataNumPerWindow=0,
                       modelEvaluation={"preScopeMerge": [{"JACCARD": None}, "JACCARD"],
                                        "postScopeMerge": ["ROC_CURVE"]})
    text = created("v3", form)
    record = json.loads(text)["v3"]["compute"]["v3"]
    # Every stored key in its order; the switches became features.
    assert list(record) == [
        "id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails",
        "advertiserEmails", "observerEmails", "agencyEmails", "enableDebugMode",
        "matchingIdFormat", "hashMatchingIdWith", "modelEvaluation",
        "authenticationRootCertificatePem", "driverEnclaveSpecification",
        "pythonEnclaveSpecification", "rateLimitPublishDataWindowSeconds",
        "rateLimitPublishDataNumPerWindow"]
    assert record["enableDebugMode"] is True
    assert record["hashMatchingIdWith"] is None
    assert record["modelEvaluation"] == {"preScopeMerge": ["JACCARD", "JACCARD"],
                                         "postScopeMerge": ["ROC_CURVE"]}
    assert record["rateLimitPublishDataWindowSeconds"] == 604800
    assert record["rateLimitPublishDataNumPerWindow"] == 0
    # Written compactly, wrapper keys in order.
    assert text.startswith('{"v3":{"features":[')
    assert " " not in text.replace("Lookalike room", "").replace("BEGIN CERTIFICATE", "")
    assert list(json.loads(text)["v3"]) == ["features", "consumes", "compute"]


def test_stored_record_of_a_v0_form_has_its_fifteen_keys():
    record = create("v0", v0_create_form())["v3"]["compute"]["v0"]
    assert "enableDebugMode" not in record and "modelEvaluation" not in record
    assert len(record) == 15
    assert (record["rateLimitPublishDataWindowSeconds"], record["rateLimitPublishDataNumPerWindow"]) \
        == (604800, 10)


@pytest.mark.parametrize("tag", ["v0", "v1", "v2"])
def test_legacy_create_form_is_the_room(tag):
    room = legacy_room(hashMatchingIdWith="SHA256_HEX")
    text = m.create_lookalike_media_data_room_serialized(json.dumps({tag: room}))
    assert json.loads(text) == {tag: room}
    # Written back, the room is its own create form again.
    assert m.create_lookalike_media_data_room_serialized(text) == text


@pytest.mark.parametrize("form, message", [
    ({"v3": {"v4": {}}}, "unknown variant `v4`, expected one of `v0`, `v1`, `v2`, `v3`"),
    ({"v3": {"v1": create_form(enableAuditLogRetrieval=None)}},
     "missing field `enableAuditLogRetrieval`"),
    ({"v3": {"v3": create_form(enableDebugMode=None, id=None)}}, "missing field `id`"),
    ({"v3": {"v3": list(create_form(hashMatchingIdWith=None).values())[:11]}},
     "invalid length 12, expected struct CreateLookalikeMediaDcrComputeV3 with 20 elements"),
    ({"v3": {"v1": "x"}},
     'invalid type: string "x", expected struct CreateLookalikeMediaDcrComputeV1'),
    ({"v3": {"v3": create_form(rateLimitPublishDataWindowSeconds=4294967296)}},
     "invalid value"),
])
def test_create_form_errors(form, message):
    with pytest.raises(OSError) as info:
        m.create_lookalike_media_data_room_serialized(json.dumps(form))
    text = str(info.value)
    assert text.startswith("Failed to create LAL DCR: " + message), text
    assert re.search(POSITION, text)


def test_create_form_array_of_twenty_reads_like_the_object():
    form = create_form(modelEvaluation=None, enableRateLimitingOnPublishDataset=None,
                       rateLimitPublishDataWindowSeconds=None,
                       rateLimitPublishDataNumPerWindow=None, hashMatchingIdWith=None)
    keys = ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails",
            "advertiserEmails", "observerEmails", "agencyEmails", "enableAuditLogRetrieval",
            "enableDevComputations", "enableDebugMode", "modelEvaluation",
            "enableRateLimitingOnPublishDataset", "rateLimitPublishDataWindowSeconds",
            "rateLimitPublishDataNumPerWindow", "authenticationRootCertificatePem",
            "driverEnclaveSpecification", "pythonEnclaveSpecification", "matchingIdFormat",
            "hashMatchingIdWith"]
    as_array = [form.get(k) for k in keys]
    assert created("v3", as_array) == created("v3", form)


def test_create_form_duplicate_key():
    text = json.dumps({"v3": {"v3": create_form()}})
    text = text.replace('"name":', '"id": "again", "name":', 1)
    with pytest.raises(OSError, match="duplicate field `id`"):
        m.create_lookalike_media_data_room_serialized(text)


def test_written_wrapped_room_is_no_create_form():
    text = created("v3", create_form())
    with pytest.raises(OSError, match="unknown variant `features`"):
        m.create_lookalike_media_data_room_serialized(text)


# ---- features and consumed datasets ---------------------------------------------------

DATASETS = '{"optional":["DEMOGRAPHICS_DATA","EMBEDDINGS_DATA"],"required":["MATCHING_DATA","SEGMENTS_DATA"]}'


@pytest.mark.parametrize("document", [
    {"v0": legacy_room()},
    {"v2": legacy_room(hashMatchingIdWith="SHA256_HEX")},
    {"v3": {"v0": v0_create_form()}},
    {"v3": {"v3": create_form()}},
], ids=["legacy-v0", "legacy-v2", "compute-v0", "compute-v3"])
def test_consumed_datasets_of_created_rooms(document):
    room = m.create_lookalike_media_data_room_serialized(json.dumps(document))
    assert m.get_lookalike_media_data_room_consumed_datasets_serialized(room) == DATASETS
    assert m.get_lookalike_media_data_room_consumed_datasets_serialized(lm_dcr_serialized=room) \
        == DATASETS


def test_consumed_datasets_keyword_is_lm_dcr_serialized():
    with pytest.raises(TypeError):
        m.get_lookalike_media_data_room_consumed_datasets_serialized(input="{}")


def test_consumed_datasets_of_edited_lists():
    document = create("v3", create_form())
    document["v3"]["consumes"] = {
        "optional": [flag("B", "DATASET"), {"name": "X", "details": {"type": "NEW_KIND"}},
                     flag("A", "DATASET"), flag("B", "DATASET")],
        "required": [flag("P", "PROPERTY", "x"), flag("S", "SUPPORTED")]}
    assert m.get_lookalike_media_data_room_consumed_datasets_serialized(json.dumps(document)) \
        == '{"optional":["B","A","B"],"required":[]}'


def test_features_of_legacy_room_and_new_lists():
    room = json.dumps({"v1": legacy_room(enableOverlapInsights=True)})
    first = m.get_lookalike_media_data_room_features_serialized(room)
    second = m.get_lookalike_media_data_room_features_serialized(room)
    assert first == ["GENERATE_INSIGHTS_COMPUTATION"]
    assert first is not second


def test_features_come_back_as_stored():
    document = room_with(create("v3", create_form()), features=["b", "a", "b", "enable_debug_mode"])
    assert m.get_lookalike_media_data_room_features_serialized(json.dumps(document)) \
        == ["b", "a", "b", "enable_debug_mode"]


# ---- the document: lenient compute, wrapper and envelope errors -------------------------

@pytest.mark.parametrize("compute", [
    None,
    {"v9": {}},
    "v1",
    [],
    {"v3": {"id": 1}},
    "CHANGE:both-tags",
    "CHANGE:v1-without-id",
    "CHANGE:debug-as-text",
    "CHANGE:window-too-large",
    "CHANGE:window-negative",
    "CHANGE:evaluation-without-post",
    "CHANGE:array-of-18",
])
def test_unreadable_compute_is_unknown(compute):
    document = create("v1", create_form())
    record = document["v3"]["compute"]["v1"]
    changes = {
        "CHANGE:both-tags": lambda: {"v1": record, "v3": record},
        "CHANGE:v1-without-id": lambda: {"v1": {k: v for k, v in record.items() if k != "id"}},
        "CHANGE:debug-as-text": lambda: {"v1": {**record, "enableDebugMode": "true"}},
        "CHANGE:window-too-large": lambda: {"v1": {**record,
                                                   "rateLimitPublishDataWindowSeconds": 4294967296}},
        "CHANGE:window-negative": lambda: {"v1": {**record, "rateLimitPublishDataWindowSeconds": -1}},
        "CHANGE:evaluation-without-post": lambda: {"v1": {**record, "modelEvaluation":
                                                          {"preScopeMerge": ["JACCARD"]}}},
        "CHANGE:array-of-18": lambda: {"v1": list(record.values()) + [1]},
    }
    changed = isinstance(compute, str) and compute.startswith("CHANGE:")
    document["v3"]["compute"] = changes[compute]() if changed else compute
    text = json.dumps(document)
    # Features and datasets are still served; compiling fails.
    assert m.get_lookalike_media_data_room_features_serialized(text) == document["v3"]["features"]
    assert m.get_lookalike_media_data_room_consumed_datasets_serialized(text) == DATASETS
    with pytest.raises(OSError) as info:
        m.compile_lookalike_media_data_room_serialized(text)
    assert str(info.value) == ("Failed to compile LAL DCR: Encountered an unknown compute version "
                               "that is not known to this version of the compiler")


@pytest.mark.parametrize("record_form", ["object-without-rate-limits", "array-of-15"])
def test_readable_stored_record_forms(record_form, pb):
    document = create("v1", create_form())
    record = document["v3"]["compute"]["v1"]
    if record_form == "object-without-rate-limits":
        del record["rateLimitPublishDataWindowSeconds"], record["rateLimitPublishDataNumPerWindow"]
    else:
        document["v3"]["compute"]["v1"] = list(record.values())[:15]
    # The defaults reach the rate-limited leaves.
    room = compile_document(pb, document)
    window = elements(room)["matching"].ComputeNode.rate_limiting.Window
    assert (window.time_window_seconds, window.num_max_executions) == (604800, 10)


def test_v0_record_skips_a_debug_key():
    document = create("v0", v0_create_form())
    plain = m.compile_lookalike_media_data_room_serialized(json.dumps(document))
    document["v3"]["compute"]["v0"]["enableDebugMode"] = True
    # Read as a v0 compute, not as an unknown one: the same room.
    assert m.compile_lookalike_media_data_room_serialized(json.dumps(document)) == plain


def test_compute_null_round_trips_through_a_publish_request():
    document = create("v3", create_form())
    document["v3"]["compute"] = {"v9": {"anything": [1, 2]}}
    request = {"publishDataRoom": {"dataRoom": document, "showOrganizationLogo": False,
                                   "requirePassword": False}}
    # The room reads (its compute unknown); only compiling it fails.
    with pytest.raises(OSError, match="unknown compute version"):
        m.compile_lookalike_media_request_serialized(json.dumps(request), b"\x00")


@pytest.mark.parametrize("text, message", [
    ('{"v3":{"features":[],"consumes":{"optional":[],"required":[]}}}', "missing field `compute`"),
    ('{"v3":{"compute":null}}', "missing field `features`"),
    ('{"v3":[[],{"optional":[],"required":[]}]}',
     "invalid length 2, expected struct LookalikeMediaDcrWrapper with 3 elements"),
    ('{"v3":[[],{"optional":[],"required":[]},null,1]}', "trailing characters"),
    ('{"v3":{"features":[],"features":[]}}', "duplicate field `features`"),
    ('{"v3":1}', "invalid type: integer `1`, expected struct LookalikeMediaDcrWrapper"),
    ('{"v4":{}}', "unknown variant `v4`, expected one of `v0`, `v1`, `v2`, `v3`"),
    ('{"V3":{}}', "unknown variant `V3`, expected one of `v0`, `v1`, `v2`, `v3`"),
    ('"v3"', "invalid type: unit variant, expected newtype variant"),
    ('{"v3":{"features":[],"consumes":{"optional":[],"required":[]},"compute":null},"v0":{}}',
     "expected value"),
    ('{"v3":{"features":[],"consumes":{"optional":[],"required":[]},"compute":null}} x',
     "trailing characters"),
    ("", "EOF while parsing a value at line 1 column 0"),
    ('{"v3":{"features":[],"consumes":{"optional":[],"required":[]},"compute":'
     + "[" * 130 + "]" * 130 + "}}", "recursion limit exceeded"),
])
def test_document_errors(text, message):
    with pytest.raises(OSError) as info:
        m.get_lookalike_media_data_room_features_serialized(text)
    assert str(info.value).startswith("Failed to get features for LMDCR: " + message), str(info.value)


def test_wrapper_forms_that_read():
    array_form = '{"v3":[["F"],{"optional":[],"required":[]},null]}'
    assert m.get_lookalike_media_data_room_features_serialized(array_form) == ["F"]
    skipped = ('{"v3":{"note":{"a":[1,[2]]},"features":["F"],'
               '"consumes":{"optional":[],"required":[]},"compute":null}} \n\t\r')
    assert m.get_lookalike_media_data_room_features_serialized(skipped) == ["F"]


@pytest.mark.parametrize("function, prefix", [
    (m.create_lookalike_media_data_room_serialized, "Failed to create LAL DCR: "),
    (m.compile_lookalike_media_data_room_serialized, "Failed to compile LAL DCR: "),
    (m.get_lookalike_media_data_room_features_serialized, "Failed to get features for LMDCR: "),
    (m.get_lookalike_media_data_room_consumed_datasets_serialized,
     "Failed to get consumed datasets for LMDCR: "),
    (lambda text: m.compile_lookalike_media_request_serialized(text, b"\x00"),
     "Failed to compile LMDCR request: "),
    (lambda text: m.decompile_lookalike_media_response_serialized(text, b""),
     "Failed to decompile LMDCR response: "),
])
def test_empty_input_of_every_function(function, prefix):
    with pytest.raises(OSError) as info:
        function("")
    assert str(info.value) == prefix + "EOF while parsing a value at line 1 column 0"


@pytest.mark.parametrize("document", [
    {"v0": legacy_room()}, {"v1": legacy_room()}, {"v2": legacy_room()},
    {"v3": {"v0": v0_create_form()}}, {"v3": {"v2": create_form()}},
], ids=["legacy-v0", "legacy-v1", "legacy-v2", "compute-v0", "compute-v2"])
def test_every_version_compiles(pb, document):
    room = compile_document(pb, json.loads(
        m.create_lookalike_media_data_room_serialized(json.dumps(document))))
    assert elements(room)["authentication_method"].HasField("AuthenticationMethod")


@pytest.mark.parametrize("version", ["v1", "v3"])
def test_publish_request_carries_the_room_as_written(version):
    form = create_form(hashMatchingIdWith="SHA256_HEX",
                       modelEvaluation={"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["JACCARD"]})
    text = created(version, form)
    spaced = json.dumps(json.loads(text), indent=2)
    request = {"publishDataRoom": {"dataRoom": json.loads(spaced), "showOrganizationLogo": False,
                                   "requirePassword": False}}
    out = m.compile_lookalike_media_request_serialized(json.dumps(request), b"\x00")
    assert text.encode() in out
