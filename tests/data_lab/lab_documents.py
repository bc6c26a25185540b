"""Data lab create forms and stored labs written by hand, and readers of
compiled labs."""

import base64
import copy
import json

import _tzr_py as m

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()

DRIVER = {"id": "driver", "attestationProtoBase64": ATTESTATION, "workerProtocol": 3}
PYTHON = {"id": "python", "attestationProtoBase64": ATTESTATION, "workerProtocol": 7}
CERTIFICATE = "-----BEGIN CERTIFICATE-----\nroot\n"

# The nine keys of a stored compute record, in order.
RECORD_KEYS = ["id", "name", "publisherEmail", "numEmbeddings", "matchingIdFormat",
               "matchingIdHashingAlgorithm", "authenticationRootCertificatePem",
               "driverEnclaveSpecification", "pythonEnclaveSpecification"]


def form(version, **changes):
    """The create form of `version` (0 to 10) with every key the version has;
    `changes` replace keys (a value None removes the key)."""
    record = {
        "id": "lab-1",
        "name": "Publisher lab",
        "publisherEmail": "pub@x.com",
        "hasSegments": True,
        "hasDemographics": False,
        "hasEmbeddings": False,
        "numEmbeddings": 3,
        "matchingIdFormat": "EMAIL",
        "matchingIdHashingAlgorithm": None,
        "authenticationRootCertificatePem": CERTIFICATE,
        "driverEnclaveSpecification": DRIVER,
        "pythonEnclaveSpecification": PYTHON,
        "forceSparkValidation": False,
        "dropInvalidRows": False,
    }
    if version < 2:
        del record["hasSegments"]
    if version < 4:
        del record["forceSparkValidation"]
    if version < 7:
        del record["dropInvalidRows"]
    for key, value in changes.items():
        if value is None:
            record.pop(key, None)
        else:
            record[key] = value
    return record


def text(value):
    return json.dumps(value, separators=(",", ":"))


def create(version, **changes):
    return json.loads(m.create_data_lab_serialized(text({f"v{version}": form(version, **changes)})))


def record(**changes):
    """A stored compute record with the nine keys."""
    values = {"id": "lab-1", "name": "Publisher lab", "publisherEmail": "pub@x.com",
              "numEmbeddings": 3, "matchingIdFormat": "EMAIL", "matchingIdHashingAlgorithm": None,
              "authenticationRootCertificatePem": CERTIFICATE,
              "driverEnclaveSpecification": DRIVER, "pythonEnclaveSpecification": PYTHON}
    values.update(changes)
    return values


def dataset(name):
    return {"name": name, "details": {"type": "DATASET"}}


def prop(name, value):
    return {"name": name, "details": {"type": "PROPERTY", "value": value}}


def supported(name):
    return {"name": name, "details": {"type": "SUPPORTED"}}


def lab(compute, features=(), optional=(), required=()):
    return {"v0": {"features": list(features),
                   "provides": {"optional": copy.deepcopy(list(optional)),
                                "required": copy.deepcopy(list(required))},
                   "compute": compute}}


def compile_lab(pb, document):
    data = m.compile_data_lab_serialized(text(document))
    room, rest = pb.framed(pb.data_room.DataRoom, data)
    assert rest == b""
    return room


def ids(room):
    return [e.id for e in room.initial_configuration.elements]


def elements(room):
    return {e.id: e for e in room.initial_configuration.elements}


def branch(element):
    return element.ComputeNode.Branch


def static_content(pb, element):
    config, rest = pb.framed(pb.workers.container.StaticContentConfiguration, branch(element).config)
    assert rest == b""
    return config.static_content.content


def image(pb, element):
    config, rest = pb.framed(pb.workers.container.ContainerWorkerConfiguration, branch(element).config)
    assert rest == b""
    return config.static_image


def mounts(pb, element):
    return [(mp.path, mp.dependency) for mp in image(pb, element).mount_points]


def publisher_grants(room):
    """The publisher's element id and permissions as (kind, node id) pairs in
    order; room-wide kinds carry no id. The lab has exactly one member."""
    members = [e for e in room.initial_configuration.elements if e.WhichOneof("element") == "UserPermission"]
    assert len(members) == 1
    out = []
    for permission in members[0].UserPermission.permissions:
        kind = permission.WhichOneof("permission")
        inner = getattr(permission, kind)
        fields = [field.name for field in inner.DESCRIPTOR.fields]
        out.append((kind, getattr(inner, fields[0])) if fields else (kind,))
    return members[0], out
