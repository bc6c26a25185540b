"""What the room tests share: the enclave specifications and the common keys
of the media rooms' create forms, and readers of compiled rooms."""

import base64
import re

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()

DRIVER = {"id": "driver", "attestationProtoBase64": ATTESTATION, "workerProtocol": 3}
PYTHON = {"id": "python", "attestationProtoBase64": ATTESTATION, "workerProtocol": 7}
PEM = "-----BEGIN CERTIFICATE-----\nroot\n"


def create_form(name, switches, changes):
    """A create form of the media insights and audience builder rooms: the
    shared keys under `name`, every one of `switches` off; `changes` replace
    keys (a value None removes the key)."""
    record = {
        "id": "room-1",
        "name": name,
        "mainPublisherEmail": "pub@x.com",
        "mainAdvertiserEmail": "adv@x.com",
        "publisherEmails": ["pub@x.com"],
        "advertiserEmails": ["adv@x.com"],
        "observerEmails": ["obs@x.com"],
        "agencyEmails": ["agy@x.com"],
        "dataPartnerEmails": ["dp@x.com"],
        **{switch: False for switch in switches},
        "authenticationRootCertificatePem": PEM,
        "driverEnclaveSpecification": DRIVER,
        "pythonEnclaveSpecification": PYTHON,
        "matchingIdFormat": "STRING",
    }
    return with_changes(record, changes)


def with_changes(record, changes):
    """`record` with `changes` applied: each replaces a key, a value None removes it."""
    for key, value in changes.items():
        if value is None:
            record.pop(key, None)
        else:
            record[key] = value
    return record


def read_room(pb, data):
    """The room message of a compiled room, which must be all of `data`."""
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


def check_output_independent_of_earlier_compiles(compile_text, texts, failing, error):
    """Compiles each of `texts` (name -> text) in several orders, each right
    after a compile of `failing` that raises OSError matching `error`, and
    checks that every room's bytes are those of its first compile.

    The bindings write a room into a bytes object first sized at the length of
    the last room of its kind, with room in front for the lengths of a room of
    that size: `texts` should hold a room much smaller and one much larger than
    the others (over 2 MB, whose lengths take a byte more)."""
    first = {name: compile_text(text) for name, text in texts.items()}
    names = sorted(texts, key=lambda name: len(first[name]))
    for order in (names[::-1], [names[0], names[-1], names[0], *names[1:-1], names[-1]]):
        for name in order:
            try:
                compile_text(failing)
            except OSError as e:
                assert re.search(error, str(e)), str(e)
            else:
                raise AssertionError("the failing compile succeeded")
            out = compile_text(texts[name])
            assert out == first[name], name
            # Cut to the room's length in place or by a copy: a whole bytes
            # object either way.
            assert hash(out) == hash(bytes(bytearray(first[name]))), name
            assert (out + b"!")[:-1] == out and out.endswith(first[name][-8:]), name
    return first
