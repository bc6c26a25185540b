"""Creation documents of media insights v5 rooms and readers of their compiled rooms."""

import base64
import json

import _tzr_py as m

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()

DRIVER = {"id": "driver", "attestationProtoBase64": ATTESTATION, "workerProtocol": 3}
PYTHON = {"id": "python", "attestationProtoBase64": ATTESTATION, "workerProtocol": 7}

SWITCHES = ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting",
            "enableDataPartner", "hideAbsoluteValuesFromInsights", "enableExclusionTargeting"]


def creation(**changes):
    """The 26 keys of a v5 creation record, every switch off; `changes` replace keys
    (a value None removes the key)."""
    record = {
        "id": "room-1",
        "name": "Campaign room",
        "mainPublisherEmail": "pub@x.com",
        "mainAdvertiserEmail": "adv@x.com",
        "publisherEmails": ["pub@x.com"],
        "advertiserEmails": ["adv@x.com"],
        "observerEmails": ["obs@x.com"],
        "agencyEmails": ["agy@x.com"],
        "dataPartnerEmails": ["dp@x.com"],
        **{switch: False for switch in SWITCHES},
        "authenticationRootCertificatePem": "-----BEGIN CERTIFICATE-----\nroot\n",
        "driverEnclaveSpecification": DRIVER,
        "pythonEnclaveSpecification": PYTHON,
        "matchingIdFormat": "STRING",
    }
    for key, value in changes.items():
        if value is None:
            record.pop(key, None)
        else:
            record[key] = value
    return record


def create(record):
    return json.loads(m.create_media_insights_dcr_serialized(json.dumps({"v5": record})))


def compile_document(pb, document):
    room, rest = pb.framed(pb.data_room.DataRoom, m.compile_media_insights_dcr_serialized(json.dumps(document)))
    assert rest == b""
    return room


def compile_created(pb, record):
    return compile_document(pb, create(record))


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


def mounts(pb, element):
    return [(mp.path, mp.dependency) for mp in image(pb, element).mount_points]


def grants(element):
    """A user's permissions as (kind, node id) pairs; room-wide kinds carry no id."""
    out = []
    for permission in element.UserPermission.permissions:
        kind = permission.WhichOneof("permission")
        inner = getattr(permission, kind)
        fields = [field.name for field in inner.DESCRIPTOR.fields]
        out.append((kind, getattr(inner, fields[0])) if fields else (kind,))
    return out
