"""Helpers shared by the audience builder tests: a v6 room built through the
module, and the compute records and room documents written by hand."""

import json

from zel_helpers import unframe

SPEC = {"attestationProtoBase64": "AA==", "workerProtocol": 1}


def v6_creation(version="v6", **changes):
    """A creation input with a few features on."""
    form = {
        "id": "ab-room", "name": "Audiences", "mainPublisherEmail": "pub@example.com",
        "mainAdvertiserEmail": "adv@example.com", "publisherEmails": ["pub@example.com"],
        "advertiserEmails": ["adv@example.com"], "observerEmails": [], "agencyEmails": [],
        "dataPartnerEmails": None, "enableDebugMode": False, "enableInsights": True,
        "enableLookalikeAudiences": True, "enableRemarketing": False,
        "enableDataPartner": False, "enableHideAbsoluteValuesFromInsights": False,
        "enableRuleBasedAudiences": True, "enableRateLimitingOnPublishDataset": None,
        "rateLimitPublishDataWindowSeconds": None, "rateLimitPublishDataNumPerWindow": None,
        "enableAdvertiserAudienceDownload": None, "authenticationRootCertificatePem": "PEM",
        "driverEnclaveSpecification": {"id": "driver", **SPEC},
        "pythonEnclaveSpecification": {"id": "python", **SPEC},
        "matchingIdFormat": "STRING", "hashMatchingIdWith": None}
    form.update(changes)
    return json.dumps({version: form})


def stored_room(module, version="v6"):
    """A stored room document (its written form) and its compiled room message."""
    document = module.create_ab_media_dcr_serialized(v6_creation(version))
    compiled, rest = unframe(module.compile_ab_media_dcr_serialized(document))
    assert rest == b""
    return document, compiled


def compute_record(**changes):
    """A compute record of the table every version shares."""
    record = {
        "id": "ab-room", "name": "Audiences", "mainPublisherEmail": "pub@example.com",
        "mainAdvertiserEmail": "adv@example.com", "publisherEmails": ["pub@example.com"],
        "advertiserEmails": ["adv@example.com"], "observerEmails": ["obs@example.com"],
        "agencyEmails": [], "dataPartnerEmails": None, "matchingIdFormat": "STRING",
        "hashMatchingIdWith": None, "modelEvaluation": None,
        "authenticationRootCertificatePem": "PEM",
        "driverEnclaveSpecification": {"id": "driver", **SPEC},
        "pythonEnclaveSpecification": {"id": "python", **SPEC},
        "rateLimitPublishDataWindowSeconds": 3600, "rateLimitPublishDataNumPerWindow": 5}
    record.update(changes)
    return record


CONSUMES = {"optional": [],
            "required": {"has": {"name": "MATCHING_DATA", "details": {"type": "DATASET"}}}}


def room(compute, features=("ENABLE_INSIGHTS",), consumes=CONSUMES):
    return {"v0": {"features": list(features), "consumes": consumes, "compute": compute}}
