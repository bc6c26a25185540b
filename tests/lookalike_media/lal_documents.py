"""Create forms and stored documents of lookalike media rooms, and readers of
their compiled rooms."""

import base64
import copy
import json

import _tzr_py as m

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()

DRIVER = {"id": "driver", "attestationProtoBase64": ATTESTATION, "workerProtocol": 3}
PYTHON = {"id": "python", "attestationProtoBase64": ATTESTATION, "workerProtocol": 7}
PEM = "-----BEGIN CERTIFICATE-----\nroot\n"


def create_form(**changes):
    """The 20 keys of a v1/v3 compute create form, every switch off and the
    optional keys absent; `changes` replace keys (None removes the key)."""
    form = {
        "id": "room-1",
        "name": "Lookalike room",
        "mainPublisherEmail": "pub@x.com",
        "mainAdvertiserEmail": "adv@x.com",
        "publisherEmails": ["pub@x.com"],
        "advertiserEmails": ["adv@x.com"],
        "observerEmails": ["obs@x.com"],
        "agencyEmails": ["agy@x.com"],
        "enableAuditLogRetrieval": False,
        "enableDevComputations": False,
        "enableDebugMode": False,
        "authenticationRootCertificatePem": PEM,
        "driverEnclaveSpecification": DRIVER,
        "pythonEnclaveSpecification": PYTHON,
        "matchingIdFormat": "STRING",
    }
    for key, value in changes.items():
        if value is None:
            form.pop(key, None)
        else:
            form[key] = value
    return form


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
    data = m.compile_lookalike_media_data_room_serialized(json.dumps(document))
    room, rest = pb.framed(pb.data_room.DataRoom, data)
    assert rest == b""
    return room


def elements(room):
    return {e.id: e for e in room.initial_configuration.elements}


def ids(room):
    return [e.id for e in room.initial_configuration.elements]


def branch(element):
    return element.ComputeNode.Branch


def image(pb, element):
    config, rest = pb.framed(pb.workers.container.ContainerWorkerConfiguration, branch(element).config)
    assert rest == b""
    return config.static_image


def static_content(pb, element):
    config, rest = pb.framed(pb.workers.container.StaticContentConfiguration, branch(element).config)
    assert rest == b""
    return config.static_content.content


def user_permissions(room, element_id):
    return elements(room)[element_id].UserPermission.permissions
