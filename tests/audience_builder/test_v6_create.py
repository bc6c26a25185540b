"""Audience builder v6 and v5 creation: the create form's reading, the
feature list, the consumer requirements and the stored compute record."""

import json

import pytest

import _tzr_py as m
from ab_v6_documents import DRIVER, PYTHON, create, form, needs_front

pytestmark = needs_front

ALWAYS = ["ENABLE_TIMER_REPORT", "ENABLE_EXCLUDE_SEED_AUDIENCE"]
VALIDATION = ["ENABLE_PUBLISHER_DATASET_VALIDATION", "FIXED_VALIDATION_DROP_DUPLICATES_BUG",
              "FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"]
ALL_SIXTEEN = ["ENABLE_LOOKALIKE_AUDIENCES", "ENABLE_INSIGHTS", "ENABLE_REMARKETING",
               "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_HIDE_ABSOLUTE_AUDIENCE_SIZES",
               "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE", "ENABLE_DATA_PARTNER",
               *ALWAYS, "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD", "ENABLE_RULE_BASED_AUDIENCES",
               "ENABLE_DROP_INVALID_ROWS", *VALIDATION]


def has(name, kind="DATASET", value=None):
    details = {"type": kind} if value is None else {"type": kind, "value": value}
    return {"has": {"name": name, "details": details}}


FORMAT = has("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "STRING")
UNHASHED = has("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "UNHASHED")
SEGMENTS_OR_EMBEDDINGS = {"or": [has("SEGMENTS_DATA"), has("EMBEDDINGS_DATA")]}


@pytest.mark.parametrize("changes,features,required", [
    ({}, ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", *ALWAYS, "ENABLE_DROP_INVALID_ROWS", *VALIDATION],
     [has("MATCHING_DATA"), FORMAT, UNHASHED]),
    ({"enableDropInvalidRows": False, "enableRateLimitingOnPublishDataset": False}, ALWAYS + VALIDATION,
     [has("MATCHING_DATA"), FORMAT, UNHASHED]),
    ({"enableInsights": True}, ["ENABLE_INSIGHTS", "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", *ALWAYS,
                                "ENABLE_DROP_INVALID_ROWS", *VALIDATION],
     [has("MATCHING_DATA"), has("SEGMENTS_DATA"), FORMAT, UNHASHED]),
    ({"enableLookalikeAudiences": True, "hashMatchingIdWith": "SHA256_HEX",
      "matchingIdFormat": "HASH_SHA256_HEX",
      "enableAdvertiserAudienceDownload": False},
     ["ENABLE_LOOKALIKE_AUDIENCES", "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", *ALWAYS,
      "ENABLE_DROP_INVALID_ROWS", *VALIDATION],
     [has("MATCHING_DATA"), SEGMENTS_OR_EMBEDDINGS,
      has("MATCHING_DATA_USER_ID_FORMAT", "PROPERTY", "HASH_SHA256_HEX"),
      has("MATCHING_DATA_USER_ID_HASHING_ALGORITHM", "PROPERTY", "SHA256_HEX")]),
    ({switch: True for switch in ["enableDebugMode", "enableInsights", "enableLookalikeAudiences",
                                  "enableRemarketing", "enableDataPartner",
                                  "enableHideAbsoluteValuesFromInsights", "enableRuleBasedAudiences",
                                  "enableRateLimitingOnPublishDataset", "enableAdvertiserAudienceDownload"]}
     | {"modelEvaluation": {"preScopeMerge": [], "postScopeMerge": []}},
     ALL_SIXTEEN, [has("MATCHING_DATA"), has("SEGMENTS_DATA"), SEGMENTS_OR_EMBEDDINGS, FORMAT, UNHASHED]),
])
@pytest.mark.parametrize("version", ["v6", "v5"])
def test_features_and_requirements(version, changes, features, required):
    document = create(form(**changes), version)["v0"]
    assert document["features"] == features
    assert [f["name"] for f in document["consumes"]["optional"]] == [
        "DROP_INVALID_ROWS", "DEMOGRAPHICS_DATA", "EMBEDDINGS_DATA", "SEGMENTS_DATA", "MULTIPLE_MATCHING_ID"]
    assert document["consumes"]["required"] == {"and": required}


@pytest.mark.parametrize("version", ["v6", "v5"])
def test_compute_record(version):
    compute = create(form(dataPartnerEmails=None, enableDataPartner=True), version)["v0"]["compute"]
    assert list(compute) == [version]
    record = compute[version]
    assert list(record) == ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails",
                            "advertiserEmails", "observerEmails", "agencyEmails", "dataPartnerEmails",
                            "matchingIdFormat", "hashMatchingIdWith", "modelEvaluation",
                            "authenticationRootCertificatePem", "driverEnclaveSpecification",
                            "pythonEnclaveSpecification", "rateLimitPublishDataWindowSeconds",
                            "rateLimitPublishDataNumPerWindow"]
    assert record["dataPartnerEmails"] is None and record["hashMatchingIdWith"] is None
    assert record["driverEnclaveSpecification"] == DRIVER and record["pythonEnclaveSpecification"] == PYTHON
    assert (record["rateLimitPublishDataWindowSeconds"],
            record["rateLimitPublishDataNumPerWindow"]) == (604800, 10)
    explicit = create(form(rateLimitPublishDataWindowSeconds=0, rateLimitPublishDataNumPerWindow=4294967295,
                           dataPartnerEmails=[]), version)["v0"]["compute"][version]
    assert (explicit["rateLimitPublishDataWindowSeconds"],
            explicit["rateLimitPublishDataNumPerWindow"]) == (0, 4294967295)
    assert explicit["dataPartnerEmails"] == []


KEYS = ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails", "advertiserEmails",
        "observerEmails", "agencyEmails", "dataPartnerEmails", "enableDebugMode", "enableInsights",
        "enableLookalikeAudiences", "enableRemarketing", "enableDataPartner",
        "enableHideAbsoluteValuesFromInsights", "enableRuleBasedAudiences", "enableDropInvalidRows",
        "modelEvaluation", "enableRateLimitingOnPublishDataset", "rateLimitPublishDataWindowSeconds",
        "rateLimitPublishDataNumPerWindow", "enableAdvertiserAudienceDownload",
        "authenticationRootCertificatePem", "driverEnclaveSpecification", "pythonEnclaveSpecification",
        "matchingIdFormat", "hashMatchingIdWith"]


def as_array(record):
    return [record.get(key) for key in KEYS]


@pytest.mark.parametrize("version,record_name", [("v6", "CreateAbMediaV6"), ("v5", "CreateAbMediaV5")])
@pytest.mark.parametrize("value,message", [
    ({}, "missing field `id`"),
    (form(matchingIdFormat=None), "missing field `matchingIdFormat`"),
    (form(name=None, agencyEmails=None), "missing field `name`"),
    (form(enableDropInvalidRows=None) | {"enableDropInvalidRows": None},
     "invalid type: null, expected a boolean"),
    (form(rateLimitPublishDataWindowSeconds=4294967296), "invalid value: integer `4294967296`"),
    (form(rateLimitPublishDataWindowSeconds=-1), "invalid value: integer `-1`"),
    ("room", "invalid type: string \"room\", expected struct {record}"),
    (as_array(form(enableDropInvalidRows=True))[:26],
     "invalid length 26, expected struct {record} with 27 elements"),
    (as_array(form(enableDropInvalidRows=True))[:16],
     "invalid length 18, expected struct {record} with 27 elements"),
])
def test_refused_forms(version, record_name, value, message):
    with pytest.raises(OSError) as error:
        m.create_ab_media_dcr_serialized(json.dumps({version: value}))
    assert message.format(record=record_name) in str(error.value)


def test_array_form_reads_like_the_object_form():
    record = form(enableDropInvalidRows=True)
    assert create(as_array(record)) == create(record)
    # Unknown keys are skipped, also repeated ones.
    text = json.dumps({"v6": record})[:-2] + ', "extra": 1, "extra": [2]}}'
    assert json.loads(m.create_ab_media_dcr_serialized(text)) == create(record)
