"""Cross-check of the C++ protocol-buffer codec against the standard protobuf
runtime for Python.

The .proto files beside this test describe the platform's messages
independently of the C++ schemas. For every top-level message, random values
with every optional, repeated, map and choice field exercised are built with
the protobuf runtime, serialized, and handed to the test tool
(tests/cpp/tools/proto_cross_tool.cpp), which decodes them with our decoder,
reports the field values it read and encodes them again. Then:

- the values our decoder read equal the values the runtime wrote;
- the runtime reads our encoding back to an equal message;
- our encoding is byte for byte the runtime's deterministic one, except where
  the two orders legitimately differ (map entries, and a compute node whose
  kind is written before its rate limiting).
"""

import json
import os
import pathlib
import random
import struct
import subprocess
import sys

import pytest

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent.parent

pytest.importorskip("google.protobuf")
grpc_tools = pytest.importorskip("grpc_tools")
from grpc_tools import protoc  # noqa: E402
from google.protobuf.descriptor import FieldDescriptor as FD  # noqa: E402

# Enough samples for every choice variant to be filled at least once; the
# driver messages nest the room messages one level further down.
SAMPLES_PER_MESSAGE = 120
SAMPLES_FOR = {"ZelRequest": 1500, "ZelResponse": 1500}


def find_tool():
    env = os.environ.get("TZR_PROTO_CROSS_TOOL")
    candidates = [pathlib.Path(env)] if env else []
    # The most recently built one, when several build folders have it.
    candidates += sorted(REPO.glob("build/*/tests/cpp/proto_cross_tool"),
                         key=lambda p: p.stat().st_mtime, reverse=True)
    for c in candidates:
        if c.is_file() and os.access(c, os.X_OK):
            return c
    message = "proto_cross_tool not built (cmake -DTZR_BUILD_TESTS=ON builds it)"
    if os.environ.get("CI"):
        pytest.fail(message)
    pytest.skip(message)


@pytest.fixture(scope="module")
def modules(tmp_path_factory):
    out = tmp_path_factory.mktemp("proto_cross_pb2")
    protos = sorted(str(p) for p in (HERE / "protos").glob("*.proto"))
    args = ["protoc", f"-I{HERE / 'protos'}", f"--python_out={out}", *protos]
    assert protoc.main(args) == 0, "protoc failed"
    sys.path.insert(0, str(out))
    try:
        import attestation_pb2
        import data_room_pb2
        import workers_pb2
        import zel_pb2
    finally:
        sys.path.remove(str(out))
    return {
        "DataRoom": data_room_pb2.DataRoom,
        "ConfigurationCommit": data_room_pb2.ConfigurationCommit,
        "AttestationSpecification": attestation_pb2.AttestationSpecification,
        "UserAuth": zel_pb2.UserAuth,
        "ZelRequest": zel_pb2.ZelRequest,
        "ZelResponse": zel_pb2.ZelResponse,
        "DataRoomMetadata": zel_pb2.DataRoomMetadata,
        "ContainerWorkerConfiguration": workers_pb2.container.ContainerWorkerConfiguration,
        "StaticContentConfiguration": workers_pb2.container.StaticContentConfiguration,
        "S3SinkWorkerConfiguration": workers_pb2.s3_sink.S3SinkWorkerConfiguration,
        "DatasetSinkWorkerConfiguration": workers_pb2.dataset_sink.DatasetSinkWorkerConfiguration,
        "DataSourceS3WorkerConfiguration": workers_pb2.data_source_s3.DataSourceS3WorkerConfiguration,
        "AzureBlobStorageWorkerConfiguration":
            workers_pb2.azure_blob_storage.AzureBlobStorageWorkerConfiguration,
        "SqlWorkerConfiguration": workers_pb2.sql.SqlWorkerConfiguration,
        "SyntheticDataConfiguration": workers_pb2.synth_data.SyntheticDataConfiguration,
    }


# ---------------------------------------------------------------------------
# Descriptor helpers.

def real_oneof(field):
    o = field.containing_oneof
    if o is None:
        return None
    # proto3 `optional` fields sit in a synthetic one-field oneof named "_field".
    if len(o.fields) == 1 and o.name == "_" + field.name:
        return None
    return o


def is_map(field):
    return (field.type == FD.TYPE_MESSAGE and field.message_type.GetOptions().map_entry)


def is_repeated(field):
    flag = getattr(field, "is_repeated", None)
    if flag is not None:
        return flag
    return field.label == FD.LABEL_REPEATED


# ---------------------------------------------------------------------------
# Random values.

TEXTS = ["", "a", "node_1", "é", "日本語", "emoji \U0001F600", 'quote " and \\', "line\nbreak", "x" * 130]


def random_scalar(field, rng, allow_default=True):
    t = field.type
    if allow_default and rng.random() < 0.2:
        return {FD.TYPE_STRING: "", FD.TYPE_BYTES: b"", FD.TYPE_BOOL: False,
                FD.TYPE_FLOAT: 0.0}.get(t, 0)
    if t == FD.TYPE_STRING:
        return rng.choice(TEXTS[1:])
    if t == FD.TYPE_BYTES:
        return bytes(rng.randrange(256) for _ in range(rng.choice([1, 2, 5, 200])))
    if t == FD.TYPE_BOOL:
        return True
    if t == FD.TYPE_UINT32:
        return rng.choice([1, 127, 128, 300, 2**31, 2**32 - 1])
    if t == FD.TYPE_UINT64:
        return rng.choice([1, 2**32, 2**40 + 7, 2**63, 2**64 - 1])
    if t == FD.TYPE_INT32:
        return rng.choice([1, -1, 300, -(2**31), 2**31 - 1])
    if t == FD.TYPE_ENUM:
        return rng.choice([1, 2, 5, 9, -3, 300])
    if t == FD.TYPE_FLOAT:
        while True:
            (v,) = struct.unpack("<f", struct.pack("<I", rng.getrandbits(32)))
            if v == v and v != 0.0:  # no NaN, no zero of either sign
                return v
    raise AssertionError(f"unexpected field type {t}")


def fill(msg, rng, seen):
    desc = msg.DESCRIPTOR
    seen.add(desc.full_name)
    for field in desc.fields:
        if real_oneof(field) is not None:
            continue
        if is_map(field):
            target = getattr(msg, field.name)
            value_field = field.message_type.fields_by_name["value"]
            for _ in range(rng.randrange(4)):
                key = rng.choice(TEXTS)
                if value_field.type == FD.TYPE_MESSAGE:
                    fill(target[key], rng, seen)
                else:
                    target[key] = random_scalar(value_field, rng)
        elif is_repeated(field):
            target = getattr(msg, field.name)
            for _ in range(rng.randrange(4)):
                if field.type == FD.TYPE_MESSAGE:
                    fill(target.add(), rng, seen)
                else:
                    target.append(random_scalar(field, rng))
        elif field.type == FD.TYPE_MESSAGE:
            if rng.random() < 0.8:
                sub = getattr(msg, field.name)
                sub.SetInParent()
                fill(sub, rng, seen)
        elif field.has_presence:
            if rng.random() < 0.7:
                setattr(msg, field.name, random_scalar(field, rng))
        else:
            setattr(msg, field.name, random_scalar(field, rng))
    for oneof in desc.oneofs:
        if len(oneof.fields) == 1 and oneof.name == "_" + oneof.fields[0].name:
            continue
        # Round robin over "no variant" and each variant, across all samples.
        key = "#" + oneof.full_name
        counter = getattr(seen, "counters", None)
        choice = rng.randrange(len(oneof.fields) + 1) if counter is None else None
        if choice is None:
            counter[key] = counter.get(key, -1) + 1
            choice = counter[key] % (len(oneof.fields) + 1)
        if choice == len(oneof.fields):
            continue
        field = oneof.fields[choice]
        seen.add(f"{desc.full_name}.{field.name}")
        if field.type == FD.TYPE_MESSAGE:
            sub = getattr(msg, field.name)
            sub.SetInParent()
            fill(sub, rng, seen)
        else:
            setattr(msg, field.name, random_scalar(field, rng))


class Seen(set):
    """Names filled so far, and a counter per choice for the round robin."""

    def __init__(self):
        super().__init__()
        self.counters = {}


def reachable(desc, out):
    """Every message and choice variant reachable from `desc`."""
    if desc.full_name in out:
        return out
    out.add(desc.full_name)
    for field in desc.fields:
        o = real_oneof(field)
        if o is not None:
            out.add(f"{desc.full_name}.{field.name}")
        if field.type == FD.TYPE_MESSAGE:
            if is_map(field):
                value = field.message_type.fields_by_name["value"]
                if value.type == FD.TYPE_MESSAGE:
                    reachable(value.message_type, out)
            else:
                reachable(field.message_type, out)
    return out


# ---------------------------------------------------------------------------
# The values the runtime holds, in the tool's form.

def scalar_value(field, v):
    if field.type in (FD.TYPE_STRING,):
        return v.encode("utf-8").hex()
    if field.type == FD.TYPE_BYTES:
        return v.hex()
    if field.type == FD.TYPE_FLOAT:
        return struct.unpack("<I", struct.pack("<f", v))[0]
    return v


def field_value(field, v):
    if field.type == FD.TYPE_MESSAGE:
        return value_of(v)
    return scalar_value(field, v)


def value_of(msg):
    desc = msg.DESCRIPTOR
    out = {}
    for field in desc.fields:
        if real_oneof(field) is not None:
            continue
        v = getattr(msg, field.name)
        if is_map(field):
            value_field = field.message_type.fields_by_name["value"]
            out[field.name] = {k.encode("utf-8").hex(): field_value(value_field, v[k]) for k in v}
        elif is_repeated(field):
            out[field.name] = [field_value(field, e) for e in v]
        elif field.has_presence:
            out[field.name] = field_value(field, v) if msg.HasField(field.name) else None
        else:
            out[field.name] = field_value(field, v)
    for oneof in desc.oneofs:
        if len(oneof.fields) == 1 and oneof.name == "_" + oneof.fields[0].name:
            continue
        which = msg.WhichOneof(oneof.name)
        out[oneof.name] = (None if which is None
                           else {which: field_value(desc.fields_by_name[which], getattr(msg, which))})
    return out


def needs_other_order(msg):
    """Maps, and a compute node holding both an airlock and a rate limiting."""
    desc = msg.DESCRIPTOR
    if desc.name == "ComputeNode" and msg.WhichOneof("node") == "Airlock" and msg.HasField("rate_limiting"):
        return True
    for field in desc.fields:
        if is_map(field) and len(getattr(msg, field.name)):
            return True
        if field.type != FD.TYPE_MESSAGE or is_map(field):
            continue
        if is_repeated(field):
            if any(needs_other_order(e) for e in getattr(msg, field.name)):
                return True
        elif msg.HasField(field.name) and needs_other_order(getattr(msg, field.name)):
            return True
    return False


def read_varint(data):
    value, shift, pos = 0, 0, 0
    while True:
        b = data[pos]
        value |= (b & 0x7F) << shift
        pos += 1
        shift += 7
        if b < 0x80:
            return value, pos


def varint(n):
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out)


MESSAGES = [
    "DataRoom", "ConfigurationCommit", "AttestationSpecification", "UserAuth", "ZelRequest",
    "ZelResponse", "DataRoomMetadata", "ContainerWorkerConfiguration", "StaticContentConfiguration",
    "S3SinkWorkerConfiguration", "DatasetSinkWorkerConfiguration", "DataSourceS3WorkerConfiguration",
    "AzureBlobStorageWorkerConfiguration", "SqlWorkerConfiguration", "SyntheticDataConfiguration",
]


@pytest.mark.parametrize("name", MESSAGES)
def test_both_codecs_agree(modules, name):
    tool = find_tool()
    cls = modules[name]
    rng = random.Random(f"proto-cross-{name}")
    seen = Seen()
    samples = []
    for _ in range(SAMPLES_FOR.get(name, SAMPLES_PER_MESSAGE)):
        msg = cls()
        fill(msg, rng, seen)
        samples.append(msg)
    # Every message type and every choice variant reachable from this message
    # was filled in at least one sample.
    assert reachable(cls.DESCRIPTOR, set()) - seen == set()

    stream = b"".join(varint(len(b)) + b
                      for b in (m.SerializeToString(deterministic=True) for m in samples))
    run = subprocess.run([str(tool), name], input=stream, capture_output=True, check=False)
    lines = run.stdout.decode().splitlines()
    assert run.returncode == 0, (run.stdout.decode()[-500:], run.stderr.decode())
    assert len(lines) == len(samples)

    for msg, line in zip(samples, lines):
        result = json.loads(line)
        # Our decoder read what the runtime wrote.
        assert result["value"] == value_of(msg)
        # The runtime reads our encoding back to the same message.
        ours = bytes.fromhex(result["encoded"])
        length, start = read_varint(ours)
        assert start + length == len(ours)
        back = cls()
        back.ParseFromString(ours[start:])
        assert back == msg
        assert value_of(back) == value_of(msg)
        # And it is the canonical encoding, where the orders agree.
        if not needs_other_order(msg):
            theirs = msg.SerializeToString(deterministic=True)
            assert ours == varint(len(theirs)) + theirs


def test_our_decoder_reports_errors(modules):
    tool = find_tool()
    run = subprocess.run([str(tool), "DataRoom"], input=bytes([3, 0x0A, 1, 0xFF]),
                         capture_output=True, check=False)
    assert run.returncode == 1
    assert json.loads(run.stdout) == {
        "error": "failed to decode Protobuf message: DataRoom.id: "
                 "invalid string value: data is not UTF-8 encoded"}
