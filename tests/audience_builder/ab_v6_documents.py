"""Create forms of audience builder v6 and v5 rooms and readers of their
compiled rooms."""

import base64
import json

import pytest

import _tzr_py as m

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()
DRIVER = {"id": "driver", "attestationProtoBase64": ATTESTATION, "workerProtocol": 3}
PYTHON = {"id": "python", "attestationProtoBase64": ATTESTATION, "workerProtocol": 7}

SWITCHES = ["enableDebugMode", "enableInsights", "enableLookalikeAudiences", "enableRemarketing",
            "enableDataPartner", "enableHideAbsoluteValuesFromInsights", "enableRuleBasedAudiences"]
MEMBERS = ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
           "permission_observer_obs@x.com", "permission_agency_agy@x.com"]


def front_available():
    try:
        m.create_ab_media_dcr_serialized("{}")
    except NotImplementedError:
        return False
    except OSError:
        return True
    return True


# The rooms are created and compiled through the audience builder front.
needs_front = pytest.mark.skipif(not front_available(),
                                 reason="the audience builder front is not in this build")


def form(**changes):
    """The 27 keys of a create form, every switch off (drop-invalid-rows on);
    `changes` replace keys (a value None removes the key)."""
    record = {
        "id": "room-1",
        "name": "Audience room",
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


def create(record, version="v6"):
    return json.loads(m.create_ab_media_dcr_serialized(json.dumps({version: record})))


def compile_document(pb, document):
    room, rest = pb.framed(pb.data_room.DataRoom, m.compile_ab_media_dcr_serialized(json.dumps(document)))
    assert rest == b""
    return room


def compile_created(pb, record, version="v6"):
    return compile_document(pb, create(record, version))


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


def quality_member(room):
    return [i for i in ids(room) if i.startswith("permission_quillmoor_")]
