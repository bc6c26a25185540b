"""Media insights v5: creation (features, requirements, stored compute) and the errors of compile."""

import base64
import json
import re

import pytest

import _tzr_py as m
from v5_documents import SWITCHES, compile_document, compile_created, create, creation, ids

CREATE_PREFIX = "Failed to create Media Insights DCR: "
COMPILE_PREFIX = "Failed to compile Media Insights DCR: "
ALWAYS = ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE",
          "ENABLE_BATCHED_XGB_TRAINING",
          "ENABLE_UPDATED_INSIGHTS_PRIVACY_POLICY"]
MODEL_EVALUATION = {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": []}


def features_of(record):
    text = m.create_media_insights_dcr_serialized(json.dumps({"v5": record}))
    return m.get_media_insights_dcr_features_serialized(text)


def requirements_of(record):
    text = m.create_media_insights_dcr_serialized(json.dumps({"v5": record}))
    return json.loads(m.get_media_insights_data_room_requirements_serialized(text))


@pytest.mark.parametrize("changes,expected", [
    ({}, ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", *ALWAYS, "ENABLE_EXTENDED_LAL_QUALITY_STATS",
          "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG"]),
    ({"enableRateLimitingOnPublishDataset": False},
     [*ALWAYS, "ENABLE_EXTENDED_LAL_QUALITY_STATS", "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG"]),
    ({"enableRateLimitingOnPublishDataset": True, "enableAdvertiserAudienceDownload": False},
     ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", *ALWAYS, "ENABLE_EXTENDED_LAL_QUALITY_STATS",
      "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG"]),
    ({"enableLookalike": True, "enableInsights": True, "enableRetargeting": True,
      "hideAbsoluteValuesFromInsights": True, "enableRateLimitingOnPublishDataset": True,
      "modelEvaluation": MODEL_EVALUATION, "enableDebugMode": True, "enableDataPartner": True,
      "enableAdvertiserAudienceDownload": True, "enableExclusionTargeting": True},
     ["ENABLE_LOOKALIKE", "ENABLE_INSIGHTS", "ENABLE_RETARGETING", "HIDE_ABSOLUTE_VALUES_FROM_INSIGHTS",
      "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE",
      "ENABLE_DATA_PARTNER", *ALWAYS, "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD", "ENABLE_EXCLUSION_TARGETING",
      "ENABLE_EXTENDED_LAL_QUALITY_STATS", "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG"]),
    ({"enableExclusionTargeting": True, "enableDataPartner": True},
     ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_DATA_PARTNER", *ALWAYS, "ENABLE_EXCLUSION_TARGETING",
      "ENABLE_EXTENDED_LAL_QUALITY_STATS", "FIXED_SEED_AUDIENCE_SIZE_FILTER_BUG"]),
])
def test_feature_list(changes, expected):
    assert features_of(creation(**changes)) == expected


def has(name, kind, value=None):
    details = {"type": kind} if value is None else {"type": kind, "value": value}
    return {"has": {"name": name, "details": details}}


OPTIONAL = [{"name": "DEMOGRAPHICS_DATA", "details": {"type": "DATASET"}},
            {"name": "EMBEDDINGS_DATA", "details": {"type": "DATASET"}},
            {"name": "SEGMENTS_DATA", "details": {"type": "DATASET"}},
            {"name": "MULTIPLE_MATCHING_ID", "details": {"type": "SUPPORTED"}}]


@pytest.mark.parametrize("changes,required", [
    ({"enableInsights": True}, [has("MATCHING_DATA", "DATASET"), has("SEGMENTS_DATA", "DATASET"),
                                has("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "STRING"),
                                has("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "UNHASHED")]),
    ({"enableInsights": True, "enableLookalike": True, "matchingIdFormat": "EMAIL",
      "hashMatchingIdWith": "SHA256_HEX"},
     [has("MATCHING_DATA", "DATASET"), has("SEGMENTS_DATA", "DATASET"),
      {"or": [has("SEGMENTS_DATA", "DATASET"), has("EMBEDDINGS_DATA", "DATASET")]},
      has("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "EMAIL"),
      has("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "SHA256_HEX")]),
    ({}, [has("MATCHING_DATA", "DATASET"), has("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "STRING"),
          has("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "UNHASHED")]),
])
def test_consumer_requirements(changes, required):
    assert requirements_of(creation(**changes)) == {"optional": OPTIONAL, "required": {"and": required}}


def test_stored_compute_record():
    document = create(creation(enableDataPartner=True, dataPartnerEmails=None,
                               modelEvaluation=MODEL_EVALUATION))
    compute = document["v0"]["compute"]
    assert list(compute) == ["v5"]
    assert list(compute["v5"]) == [
        "id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails", "advertiserEmails",
        "observerEmails", "agencyEmails", "dataPartnerEmails", "matchingIdFormat", "hashMatchingIdWith",
        "modelEvaluation", "authenticationRootCertificatePem", "driverEnclaveSpecification",
        "pythonEnclaveSpecification", "rateLimitPublishDataWindowSeconds", "rateLimitPublishDataNumPerWindow"]
    record = compute["v5"]
    assert (record["dataPartnerEmails"], record["hashMatchingIdWith"]) == (None, None)
    assert record["modelEvaluation"] == MODEL_EVALUATION
    assert (record["rateLimitPublishDataWindowSeconds"],
            record["rateLimitPublishDataNumPerWindow"]) == (604800, 10)
    assert record["matchingIdFormat"] == "STRING"


def test_rate_limits_are_copied_whatever_the_switch():
    record = create(creation(enableRateLimitingOnPublishDataset=False, rateLimitPublishDataWindowSeconds=3600,
                             rateLimitPublishDataNumPerWindow=2))["v0"]["compute"]["v5"]
    assert (record["rateLimitPublishDataWindowSeconds"],
            record["rateLimitPublishDataNumPerWindow"]) == (3600, 2)


OPTIONAL_KEYS = ["dataPartnerEmails", "modelEvaluation", "enableRateLimitingOnPublishDataset",
                 "rateLimitPublishDataWindowSeconds", "rateLimitPublishDataNumPerWindow",
                 "enableAdvertiserAudienceDownload", "hashMatchingIdWith"]


@pytest.mark.parametrize("form", ["absent", "null"])
def test_optional_creation_keys(form):
    record = creation()
    for key in OPTIONAL_KEYS:
        record.pop(key, None)
        if form == "null":
            record[key] = None
    document = create(record)
    assert document == create({k: v for k, v in record.items() if v is not None})
    assert document["v0"]["compute"]["v5"]["dataPartnerEmails"] is None


def test_creation_record_as_array():
    record = creation(dataPartnerEmails=None)
    keys = ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails", "advertiserEmails",
            "observerEmails", "agencyEmails", "dataPartnerEmails", "enableDebugMode", "enableInsights",
            "enableLookalike", "enableRetargeting", "enableDataPartner", "hideAbsoluteValuesFromInsights",
            "enableExclusionTargeting", "modelEvaluation", "enableRateLimitingOnPublishDataset",
            "rateLimitPublishDataWindowSeconds", "rateLimitPublishDataNumPerWindow",
            "enableAdvertiserAudienceDownload", "authenticationRootCertificatePem",
            "driverEnclaveSpecification",
            "pythonEnclaveSpecification", "matchingIdFormat", "hashMatchingIdWith"]
    values = [record.get(key) for key in keys]
    from_array = json.loads(m.create_media_insights_dcr_serialized(json.dumps({"v5": values})))
    assert from_array == create(record)
    with pytest.raises(OSError, match=re.escape(
            CREATE_PREFIX + "invalid length 25, expected struct CreateMediaInsightsV5 with 26 elements")):
        m.create_media_insights_dcr_serialized(json.dumps({"v5": values[:25]}))


@pytest.mark.parametrize("record,message", [
    (creation(enableDataPartner=None), "missing field `enableDataPartner`"),
    ({k: v for k, v in creation().items() if k not in ("name", "publisherEmails")}, "missing field `name`"),
    (creation(enableInsights="yes"), "invalid type: string \"yes\", expected a boolean"),
    (creation(rateLimitPublishDataWindowSeconds=4294967296), "invalid value"),
])
def test_creation_reading_errors(record, message):
    with pytest.raises(OSError) as error:
        m.create_media_insights_dcr_serialized(json.dumps({"v5": record}))
    assert str(error.value).startswith(CREATE_PREFIX + message)


def test_unknown_creation_keys_are_ignored():
    assert create(creation(description="ignored")) == create(creation())


def compile_error(record_or_document):
    document = record_or_document if "v0" in record_or_document else create(record_or_document)
    with pytest.raises(OSError) as error:
        m.compile_media_insights_dcr_serialized(json.dumps(document))
    return str(error.value)


@pytest.mark.parametrize("changes,message", [
    ({"advertiserEmails": []}, "User adv@x.com is set as the main advertiser, however is not listed in the "
                               "advertiser list []"),
    ({"advertiserEmails": ["a\"b@x.com", "c\\d@x.com"]},
     "User adv@x.com is set as the main advertiser, however is not listed in the advertiser list "
     "[\"a\\\"b@x.com\", \"c\\\\d@x.com\"]"),
    ({"advertiserEmails": ["other@x.com"], "publisherEmails": ["other2@x.com"]},
     'User adv@x.com is set as the main advertiser, however is not listed in the advertiser list'
     ' ["other@x.com"]'),
    ({"publisherEmails": ["p2@x.com"]},
     'User pub@x.com is set as the main publisher, however is not listed in the publisher list'
     ' ["p2@x.com"]'),
    ({"publisherEmails": ["pub@x.com", "obs@x.com"]}, "User obs@x.com cannot have multiple roles"),
    ({"advertiserEmails": ["adv@x.com", "pub@x.com"], "observerEmails": ["agy@x.com"]},
     "User pub@x.com cannot have multiple roles"),
    ({"enableDataPartner": True, "dataPartnerEmails": None}, "Data partner emails not provided"),
])
def test_compile_errors(changes, message):
    assert compile_error(creation(**changes)) == COMPILE_PREFIX + message


@pytest.mark.parametrize("which", ["driverEnclaveSpecification", "pythonEnclaveSpecification"])
def test_attestation_errors_come_before_member_errors(which):
    bad = {"id": "bad", "attestationProtoBase64": "not base64!", "workerProtocol": 1}
    message = compile_error(creation(**{which: bad, "advertiserEmails": []}))
    assert message.startswith(COMPILE_PREFIX + "Failed to decode attestation specification: ")


def test_undecodable_attestation_message():
    bad = {"id": "bad", "attestationProtoBase64": base64.b64encode(b"\x05\x0a").decode(), "workerProtocol": 1}
    message = compile_error(creation(pythonEnclaveSpecification=bad))
    assert message.startswith(COMPILE_PREFIX + "failed to decode Protobuf message: ")


def test_accepted_member_lists(pb):
    room = compile_created(pb, creation(publisherEmails=["pub@x.com", "dp@x.com", "pub@x.com"],
                                        enableDataPartner=True, dataPartnerEmails=["dp@x.com"]))
    members = [i for i in ids(room) if i.startswith("permission_")]
    assert members == ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
                       "permission_publisher_dp@x.com", "permission_publisher_pub@x.com",
                       "permission_observer_obs@x.com", "permission_agency_agy@x.com",
                       "permission_data_partner_dp@x.com"]


def test_data_partners_only_with_the_feature(pb):
    room = compile_created(pb, creation(dataPartnerEmails=["dp@x.com"]))
    assert not [i for i in ids(room) if i.startswith("permission_data_partner_")]
    room = compile_created(pb, creation(enableDataPartner=True, dataPartnerEmails=[]))
    assert not [i for i in ids(room) if i.startswith("permission_data_partner_")]


def stored(compute, features):
    return {"v0": {"features": features, "consumes": {"optional": [], "required": None},
                   "compute": {"v5": compute}}}


def test_stored_compute_without_rate_limits(pb):
    compute = create(creation())["v0"]["compute"]["v5"]
    del compute["rateLimitPublishDataWindowSeconds"], compute["rateLimitPublishDataNumPerWindow"]
    room = compile_document(pb, stored(compute, ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"]))
    leaf = {e.id: e for e in room.initial_configuration.elements}["audiences"].ComputeNode
    assert (leaf.rate_limiting.Window.time_window_seconds,
            leaf.rate_limiting.Window.num_max_executions) == (604800, 10)
    upgraded = json.loads(m.upgrade_media_insights_dcr_to_latest(json.dumps(stored(compute, []))))
    assert upgraded["v0"]["compute"]["v5"]["rateLimitPublishDataWindowSeconds"] == 604800
    assert upgraded["v0"]["compute"]["v5"]["rateLimitPublishDataNumPerWindow"] == 10


def test_stored_compute_that_does_not_read_is_unknown():
    compute = create(creation())["v0"]["compute"]["v5"]
    del compute["id"]
    assert compile_error(stored(compute,
                                [])) == COMPILE_PREFIX + "Unknown media insights computation definition"


@pytest.mark.parametrize("features,present", [
    (["enable_lookalike"], False), (["ENABLE_LOOKALIKE "], False),
    (["ENABLE_LOOKALIKE", "ENABLE_LOOKALIKE"], True)])
def test_feature_items_match_exactly(pb, features, present):
    compute = create(creation())["v0"]["compute"]["v5"]
    room = compile_document(pb, stored(compute, features))
    assert ("score_users" in ids(room)) == present


def test_model_evaluation_feature_needs_lookalike(pb):
    compute = create(creation(modelEvaluation=MODEL_EVALUATION))["v0"]["compute"]["v5"]
    room = compile_document(pb, stored(compute, ["ENABLE_MODEL_PERFORMANCE_EVALUATION"]))
    assert "retrieve_model_quality_report" not in ids(room)
    assert not [i for i in ids(room) if i.startswith("permission_quillmoor_")]


def test_output_does_not_depend_on_the_rooms_compiled_before():
    # The binding writes each room into a bytes object first sized at the
    # length of the last room it wrote, with room in front for the lengths of
    # a room of that size: a much smaller or larger room before (the largest
    # here needs longer lengths than the others), or a compile that failed
    # after its elements were written, must change nothing.
    texts = {
        "plain": json.dumps(create(creation())),
        "every switch": json.dumps(create(creation(**{s: True for s in SWITCHES}))),
        "many observers": json.dumps(create(creation(
            observerEmails=[f"obs{i}@x.com" for i in range(24000)], enableInsights=True))),
    }
    failing = json.dumps(create(creation(enableDataPartner=True, dataPartnerEmails=None)))
    first = {name: m.compile_media_insights_dcr_serialized(text) for name, text in texts.items()}
    assert len(first["plain"]) < len(first["every switch"]) < 2**21 < len(first["many observers"])
    for order in (["many observers", "plain", "every switch"], ["plain", "many observers", "plain"]):
        for name in order:
            with pytest.raises(OSError, match="Data partner emails not provided"):
                m.compile_media_insights_dcr_serialized(failing)
            assert m.compile_media_insights_dcr_serialized(texts[name]) == first[name], name
