"""Shared fixtures: the platform's messages, compiled from the test-only .proto
files with the standard protobuf runtime, to read what the module produces
independently of its own decoder."""

import importlib
import pathlib
import sys

import pytest

# The shared helpers assert too: their failures read like the tests' own.
pytest.register_assert_rewrite("room_helpers", "zel_helpers")

from zel_helpers import unframe  # noqa: E402

PROTOS = pathlib.Path(__file__).resolve().parent / "proto_cross" / "protos"


def pytest_configure(config):
    # Warnings the test run expects, each with the reason it is not a fault:
    # - The HOWSO lookalike model of the media script package trains its
    #   trainee and scores without running the engine's analyze()
    #   (score_users._HowsoModel), so the engine scores with its default
    #   hyperparameters, as it does in a room, and says so on every scoring.
    config.addinivalue_line("filterwarnings", "ignore:There are no cached hyperparameters in this trainee")


@pytest.fixture(scope="session")
def pb(tmp_path_factory):
    pytest.importorskip("google.protobuf")
    protoc = pytest.importorskip("grpc_tools.protoc")
    out = tmp_path_factory.mktemp("pb2")
    protos = sorted(str(p) for p in PROTOS.glob("*.proto"))
    assert protoc.main(["protoc", f"-I{PROTOS}", f"--python_out={out}", *protos]) == 0
    sys.path.insert(0, str(out))

    class Modules:
        data_room = importlib.import_module("data_room_pb2")
        workers = importlib.import_module("workers_pb2")
        attestation = importlib.import_module("attestation_pb2")

        # The driver's requests and responses.
        zel = importlib.import_module("zel_pb2")

        @staticmethod
        def framed(message_type, data):
            """Reads a length-delimited message; returns it and the bytes after it."""
            body, rest = unframe(data)
            return message_type.FromString(body), rest

    return Modules
