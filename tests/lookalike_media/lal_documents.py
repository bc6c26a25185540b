"""Create forms and stored documents of lookalike media rooms, and readers of
their compiled rooms."""

import copy
import json

import _tzr_py as m
import room_helpers
from room_helpers import (DRIVER, PEM, PYTHON, branch, elements, ids, image, read_room,  # noqa: F401
                          static_content, with_changes)


def create_form(**changes):
    """The 20 keys of a v1/v3 compute create form, every switch off and the
    optional keys absent; `changes` replace keys (None removes the key).
    Lookalike rooms have no data partner."""
    return room_helpers.create_form(
        "Lookalike room", ["enableAuditLogRetrieval", "enableDevComputations", "enableDebugMode"],
        {"dataPartnerEmails": None, **changes})


def v0_create_form(**changes):
    form = create_form(**changes)
    form.pop("enableDebugMode", None)
    form.pop("modelEvaluation", None)
    return form


def legacy_room(**changes):
    """The 19 keys of a legacy room record."""
    room = {
        "id": "legacy-1", "name": "Legacy", "mainPublisherEmail": "pub@x.com",
        "mainAdvertiserEmail": "adv@x.com", "publisherEmails": ["pub@x.com"],
        "advertiserEmails": ["adv@x.com"], "observerEmails": [], "agencyEmails": [],
        "enableDownloadByPublisher": False, "enableDownloadByAdvertiser": False,
        "enableDownloadByAgency": False, "enableOverlapInsights": False,
        "enableAuditLogRetrieval": False, "enableDevComputations": False,
        "authenticationRootCertificatePem": PEM, "driverEnclaveSpecification": DRIVER,
        "pythonEnclaveSpecification": PYTHON, "matchingIdFormat": "EMAIL",
        "hashMatchingIdWith": None,
    }
    room.update(changes)
    return room


def create(version, form):
    """The created room document of a compute create form."""
    return json.loads(m.create_lookalike_media_data_room_serialized(json.dumps({"v3": {version: form}})))


def room_with(document, features=None, **record_changes):
    """A copy of a created room with another feature list or record keys."""
    out = copy.deepcopy(document)
    wrapper = out["v3"]
    if features is not None:
        wrapper["features"] = features
    (version,) = wrapper["compute"].keys()
    wrapper["compute"][version].update(record_changes)
    return out


def compile_document(pb, document):
    return read_room(pb, m.compile_lookalike_media_data_room_serialized(json.dumps(document)))


def user_permissions(room, element_id):
    return elements(room)[element_id].UserPermission.permissions
