"""Media insights room documents written by hand, one compute per version."""

import copy
import json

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
