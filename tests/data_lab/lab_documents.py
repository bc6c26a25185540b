"""Data lab create forms and stored labs written by hand, and readers of
compiled labs."""

import copy
import json

import _tzr_py as m
from room_helpers import (DRIVER, PYTHON, branch, elements, grants, ids, image, mounts, read_room,  # noqa: F401
                          static_content, with_changes)
from room_helpers import PEM as CERTIFICATE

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
    return with_changes(record, changes)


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
    return read_room(pb, m.compile_data_lab_serialized(text(document)))


def publisher_grants(room):
    """The publisher's element id and permissions as (kind, node id) pairs in
    order; room-wide kinds carry no id. The lab has exactly one member."""
    members = [e for e in room.initial_configuration.elements if e.WhichOneof("element") == "UserPermission"]
    assert len(members) == 1
    return members[0], grants(members[0])
