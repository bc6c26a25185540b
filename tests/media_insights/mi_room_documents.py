"""Media insights room documents written by hand, one compute per version, and
a stored room as the requests and responses carry it."""

import copy
import json

from zel_helpers import unframe

SPEC = {"id": "driver-spec", "attestationProtoBase64": "", "workerProtocol": 1}
PYTHON_SPEC = {"id": "python-spec", "attestationProtoBase64": "", "workerProtocol": 2}

CONSUMES = {
    "optional": [{"name": "SEGMENTS_DATA", "details": {"type": "DATASET"}}],
    "required": {"and": [
        {"has": {"name": "MATCHING_DATA", "details": {"type": "DATASET"}}},
        {"has": {"name": "MATCHING_DATA_USER_ID_FORMAT",
                 "details": {"type": "PROPERTY", "value": "STRING"}}},
    ]},
}

FEATURES = ["ENABLE_INSIGHTS", "ENABLE_TIMER_REPORT", "ENABLE_INSIGHTS"]

KEYS_16 = ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails",
           "advertiserEmails", "observerEmails", "agencyEmails", "matchingIdFormat",
           "hashMatchingIdWith", "modelEvaluation", "authenticationRootCertificatePem",
           "driverEnclaveSpecification", "pythonEnclaveSpecification",
           "rateLimitPublishDataWindowSeconds", "rateLimitPublishDataNumPerWindow"]
KEYS_17 = KEYS_16[:8] + ["dataPartnerEmails"] + KEYS_16[8:]


def compute_record(version, data_partners=None):
    """A compute record of `version` (0 to 5) with every key, in table order."""
    values = {
        "id": "room-1",
        "name": "Room",
        "mainPublisherEmail": "pub@example.com",
        "mainAdvertiserEmail": "adv@example.com",
        "publisherEmails": ["pub@example.com"],
        "advertiserEmails": ["adv@example.com"],
        "observerEmails": ["obs@example.com"],
        "agencyEmails": [],
        "dataPartnerEmails": data_partners,
        "matchingIdFormat": "EMAIL",
        "hashMatchingIdWith": "SHA256_HEX",
        "modelEvaluation": {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": []},
        "authenticationRootCertificatePem": "-----BEGIN CERTIFICATE-----",
        "driverEnclaveSpecification": SPEC,
        "pythonEnclaveSpecification": PYTHON_SPEC,
        "rateLimitPublishDataWindowSeconds": 3600,
        "rateLimitPublishDataNumPerWindow": 2,
    }
    keys = KEYS_16 if version < 2 else KEYS_17
    return {k: values[k] for k in keys}


def document(compute, features=FEATURES, consumes=CONSUMES):
    return {"v0": {"features": list(features), "consumes": copy.deepcopy(consumes),
                   "compute": compute}}


def text(value):
    return json.dumps(value, separators=(",", ":"))


# A stored room document whose compute no version reads: it reads as a request's
# room, and compiling it fails.
UNKNOWN_COMPUTE_ROOM = {"v0": {
    "features": ["ENABLE_INSIGHTS"],
    "consumes": {"optional": [],
                 "required": {"has": {"name": "MATCHING_DATA", "details": {"type": "DATASET"}}}},
    "compute": None}}


def v5_creation():
    """A v5 room's creation document with a few features on."""
    spec = {"attestationProtoBase64": "AA==", "workerProtocol": 1}
    return json.dumps({"v5": {
        "id": "room-1", "name": "Insights", "mainPublisherEmail": "pub@example.com",
        "mainAdvertiserEmail": "adv@example.com", "publisherEmails": ["pub@example.com"],
        "advertiserEmails": ["adv@example.com"], "observerEmails": ["obs@example.com"],
        "agencyEmails": [], "dataPartnerEmails": None, "enableDebugMode": False,
        "enableInsights": True, "enableLookalike": True, "enableRetargeting": True,
        "enableDataPartner": False, "hideAbsoluteValuesFromInsights": False,
        "enableExclusionTargeting": False, "modelEvaluation": None,
        "enableRateLimitingOnPublishDataset": None, "rateLimitPublishDataWindowSeconds": None,
        "rateLimitPublishDataNumPerWindow": None, "enableAdvertiserAudienceDownload": None,
        "authenticationRootCertificatePem": "PEM",
        "driverEnclaveSpecification": {"id": "driver", **spec},
        "pythonEnclaveSpecification": {"id": "python", **spec},
        "matchingIdFormat": "STRING", "hashMatchingIdWith": None}})


def stored_room(module):
    """A stored v5 room document (its written form) and its compiled room message."""
    document = module.create_media_insights_dcr_serialized(v5_creation())
    compiled, rest = unframe(module.compile_media_insights_dcr_serialized(document))
    assert rest == b""
    return document, compiled
