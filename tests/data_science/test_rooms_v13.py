"""Data science rooms of version v13 (the latest): a room holding every node
kind, the element order, participants' grants, the authentication element,
verification and the room-level failures."""

import base64
import json

import pytest

import _tzr_py as m
from documents_v9 import (EVERY_KIND_IDS_V13, SPEC_IDS, analyst, configuration,
                          every_kind_nodes, every_kind_participants, interactive_room,
                          owner, participant, post,
                          preview, python_script, raw_leaf, sql, static_room, table, text)
from room_helpers import check_output_independent_of_earlier_compiles
from test_rooms_v0_v1 import BASIC, branch, container, elements_of, permission_names, static_content

MERGE = ["GenerateMergeSignaturePermission", "MergeConfigurationCommitPermission"]


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def grants(element):
    """(kind, node id) of every permission after the basic ones."""
    out = []
    for p in element.UserPermission.permissions:
        kind = p.WhichOneof("permission")
        value = getattr(p, kind)
        target = getattr(value, "compute_node_id", None) or getattr(value, "leaf_node_id", None)
        out.append((kind, target))
    return out


def every_kind_room(version="v13", **flags):
    return static_room(version, configuration(every_kind_nodes(), every_kind_participants(), **flags))


def test_every_node_kind_compiles_in_order(pb):
    output = compile_room(every_kind_room())
    room, elements, ids = elements_of(pb, output)
    assert ids == SPEC_IDS + EVERY_KIND_IDS_V13 + [
        "authentication_method", "participant_owner@x", "participant_analyst@x", "participant_manager@x"]
    assert (room.id, room.name, room.description) == ("room-1", "Clean room", "A room for tests")
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert output.commits == []
    # Attestation elements carry the specifications in order.
    kinds = [elements[s].WhichOneof("element") for s in SPEC_IDS]
    assert kinds == ["AttestationSpecification"] * len(SPEC_IDS)

    # Leaves: the raw one under its own id and name, the table's under "_leaf".
    assert elements["creds"].ComputeNode.node_name == "Credentials"
    assert elements["creds"].ComputeNode.Leaf.is_required
    assert elements["users_leaf"].ComputeNode.node_name == "Users_leaf"

    # The preview is an airlock on the script's container.
    airlock = elements["pre"].ComputeNode.Airlock
    assert (airlock.quota_bytes, airlock.airlocked_dependency) == (4096, "py_container")

    # The Python script runs in the custom environment behind the safe-error wrapper.
    image = container(pb, elements["py_container"])
    assert list(image.command) == ["bash", "/input/env_activation.sh", "/input/script.py"]
    mounts = [(mp.path, mp.dependency) for mp in image.mount_points]
    assert ("__main_script.py", "py_main_script_wrapped") in mounts
    assert mounts.index(("custom_environment", "env_env_create")) == \
        mounts.index(("__main_script.py", "py_main_script_wrapped")) + 1
    assert ("env_activation.sh", "env_env_activation_script") in mounts
    assert static_content(pb, elements["py_main_script_wrapped"]) == b"print('hello')\n"
    assert b"catch_safe_error" in static_content(pb, elements["py_main_script"])
    assert list(container(pb, elements["rs_container"]).command) == ["Rscript", "/input/script.R"]

    # Dependants of a table read its validation container and wait on its check.
    assert list(branch(elements["q"]).dependencies) == ["users_validation", "users_validation_check"]

    # Connectors and the dataset sink: one element each, on the connector's or
    # sink's specification. An AWS raw export lists the exported node twice.
    deps = {i: list(branch(elements[i]).dependencies) for i in
            ("imp_aws", "imp_gcs", "imp_az", "exp_aws", "exp_gcs", "exp_az", "store")}
    assert deps == {"imp_aws": ["creds"], "imp_gcs": ["creds"], "imp_az": ["creds"],
                    "exp_aws": ["creds", "q", "q"], "exp_gcs": ["py_container"],
                    "exp_az": ["creds", "py_container"], "store": ["key", "py_container"]}
    assert branch(elements["exp_aws"]).attestation_specification_id == "connector"
    assert branch(elements["store"]).protocol.version == 10


def test_every_node_kind_participants(pb):
    _, elements, _ = elements_of(pb, compile_room(every_kind_room()))
    owner_element = elements["participant_owner@x"]
    assert owner_element.UserPermission.email == "owner@x"
    assert owner_element.UserPermission.authentication_method_id == "authentication_method"
    assert permission_names(owner_element)[:7] == BASIC
    def table_grants(t):
        return [
            ("LeafCrudPermission", t + "_leaf"),
            ("ExecuteComputePermission", t + "_validation"),
            ("RetrieveComputeResultPermission", t + "_validation"),
            ("RetrieveComputeResultPermission", t + "_validation_check"),
            ("ExecuteComputePermission", t + "_validation_check"),
            ("RetrieveComputeResultPermission", t + "_validation_report"),
            ("ExecuteComputePermission", t + "_validation_report")]

    def raw_grants(r):
        return [("LeafCrudPermission", r), ("ExecuteComputePermission", r),
                ("RetrieveComputeResultPermission", r)]

    assert grants(owner_element)[7:] == (table_grants("users") + raw_grants("creds") + raw_grants("key")
                                         + table_grants("orders"))

    def both(n):
        return [("ExecuteComputePermission", n), ("RetrieveComputeResultPermission", n)]

    assert grants(elements["participant_analyst@x"])[7:] == (
        both("q") + both("mat_match_filter_node") + both("env_env_create") + both("env_env_report") +
        both("py_container") + both("pre"))
    assert grants(elements["participant_manager@x"])[7:] == [("UpdateDataRoomStatusPermission", None)]


def test_table_leaf_flags_reach_the_validation(pb):
    def args(document, table_id):
        _, elements, _ = elements_of(pb, compile_room(document))
        return json.loads(static_content(pb, elements[table_id + "_validation_args"]))

    # Drop-invalid-rows only when present and true; force-Spark from the room.
    assert args(every_kind_room(), "users") == {
        "should_write_parquet": False, "force_spark_validation": False, "should_drop_invalid_rows": True}
    assert args(every_kind_room(force_spark=True), "orders") == {
        "should_write_parquet": False, "force_spark_validation": True, "should_drop_invalid_rows": False}
    no_drop = static_room("v13", configuration([table("t", "T", drop_invalid_rows=False)], []))
    assert args(no_drop, "t")["should_drop_invalid_rows"] is False


def test_verify_round_trip_and_mismatch():
    output = compile_room(every_kind_room())
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()
    changed = json.loads(output.high_level)
    changed["v13"]["static"]["nodes"][4]["kind"]["computation"]["kind"]["sql"]["statement"] = "SELECT 2"
    with pytest.raises(OSError) as info:
        m.verify_data_room(output.data_room, [], json.dumps(changed).encode())
    assert info.value.args[0].startswith("Failed to verify: Expected: ")
    assert " but got: " in info.value.args[0]
    broken = json.loads(output.high_level)
    broken["v13"]["static"]["nodes"].append(post("p", "P", "q"))
    with pytest.raises(OSError) as info:
        m.verify_data_room(output.data_room, [], json.dumps(broken).encode())
    assert info.value.args[0] == \
        "Failed to verify: encoding to encoded type failed: Post computation nodes no longer supported"


def test_canonical_high_level_form():
    config = configuration([raw_leaf("r", "R")], [participant("a@x", owner("r"))])
    document = {"v13": {"interactive": {"enableAutomergeFeature": True, "commits": [], "unknown": {"x": [1]},
                                        "initialConfiguration": dict(reversed(list(config.items())))}}}
    output = m.compile_data_science_data_room(json.dumps(document, indent=2))
    high = output.high_level.decode()
    assert high == json.dumps(json.loads(high), separators=(",", ":"), ensure_ascii=False)
    body = json.loads(high)["v13"]["interactive"]
    assert list(body) == ["initialConfiguration", "commits", "enableAutomergeFeature"]
    assert list(body["initialConfiguration"]) == [
        "id", "title", "description", "participants", "nodes", "enableDevelopment",
        "enclaveRootCertificatePem",
        "enclaveSpecifications", "dcrSecretIdBase64", "enableServersideWasmValidation", "enableTestDatasets",
        "enablePostWorker", "enableSqliteWorker", "enableSafePythonWorkerStacktrace",
        "enableAllowEmptyFilesInValidation", "enableAirlock", "enableForceSparkValidation"]
    assert body["initialConfiguration"]["dcrSecretIdBase64"] is None
    assert body["initialConfiguration"]["enableForceSparkValidation"] is False


@pytest.mark.parametrize("development,interactive",
                         [(False, False), (True, False), (False, True), (True, True)])
def test_basic_permissions(pb, development, interactive):
    config = configuration([raw_leaf("r", "R")], [participant("a@x")], enable_development=development)
    document = interactive_room("v13", config) if interactive else static_room("v13", config)
    room, elements, ids = elements_of(pb, compile_room(document))
    expected = BASIC + (["ExecuteDevelopmentComputePermission"] if development else []) + \
        (MERGE if interactive else [])
    assert permission_names(elements["participant_a@x"]) == expected
    assert room.governance_protocol.WhichOneof("policy") == (
        "AffectedDataOwnersApprovePolicy" if interactive else "StaticDataRoomPolicy")


def test_authentication_method(pb):
    empty = configuration([], [], specs=[])
    empty["enclaveRootCertificatePem"] = ""
    _, elements, ids = elements_of(pb, compile_room(static_room("v13", empty)))
    assert ids == ["authentication_method"]
    method = elements["authentication_method"].AuthenticationMethod
    assert method.HasField("vx_pki") and method.vx_pki.root_certificate_pem == b""
    assert not method.HasField("personal_pki") and not method.HasField("dcr_secret")

    secret = configuration([], [], secret=base64.b64encode(b"\x01\x02secret").decode())
    _, elements, _ = elements_of(pb, compile_room(static_room("v13", secret)))
    method = elements["authentication_method"].AuthenticationMethod
    assert method.dcr_secret.dcr_secret_id == b"\x01\x02secret"
    assert method.vx_pki.root_certificate_pem == b"-----BEGIN CERTIFICATE-----\n"


def test_node_map_holds_every_node_first(pb):
    # A node may depend on one listed after it; with two nodes of one id the
    # later one is what dependencies resolve to, and both compile.
    nodes = [sql("q", "Q", "SELECT 1", [("t", "later")]), raw_leaf("later", "First"),
             table("later", "Second")]
    _, elements, ids = elements_of(pb, compile_room(static_room("v13", configuration(nodes, []))))
    assert ids.count("later") == 1 and "later_leaf" in ids
    assert list(branch(elements["q"]).dependencies) == ["later_validation", "later_validation_check"]


@pytest.mark.parametrize("nodes,participants,secret,message", [
    # The first failure in compile order wins: specifications, nodes, the secret, participants.
    ([post("p", "P", "r")], [participant("a@x", analyst("missing"))], "!!",
     "Post computation nodes no longer supported"),
    ([raw_leaf("r", "R")], [participant("a@x", analyst("missing"))], "!!",
     "Failed to decode dcr secret id: "),
    ([raw_leaf("r", "R")], [participant("a@x", analyst("r"), analyst("missing"))], None,
     "No node found for 'missing'"),
    ([sql("q", "Q", "SELECT 1", [])], [participant("a@x", owner("q"))], None, "No node found for 'q'"),
    ([table("t", "T", python="nope")], [], None, "No python enclave specification found for 'nope'"),
    ([python_script("s", "S", ["gone"])], [], None, "Node not found"),
])
def test_room_compile_failures(nodes, participants, secret, message):
    document = static_room("v13", configuration(nodes, participants, secret=secret))
    with pytest.raises(OSError) as info:
        compile_room(document)
    assert info.value.args[0].startswith("Failed to compile: " + message)
    if not message.endswith(": "):
        assert info.value.args[0] == "Failed to compile: " + message


def test_bad_enclave_specification_comes_first():
    config = configuration([post("p", "P", "r")], [], specs=[{"id": "x", "attestationProtoBase64": "%%",
                                                              "workerProtocol": 1}])
    with pytest.raises(OSError) as info:
        compile_room(static_room("v13", config))
    assert info.value.args[0].startswith("Failed to compile: ")
    assert "Post computation" not in info.value.args[0]


def test_preview_of_table_reads_validation(pb):
    nodes = [table("t", "T"), preview("p", "P", "t", quota=2**64 - 1)]
    _, elements, _ = elements_of(pb, compile_room(static_room("v13", configuration(nodes, []))))
    airlock = elements["p"].ComputeNode.Airlock
    assert (airlock.quota_bytes, airlock.airlocked_dependency) == (2**64 - 1, "t_validation")


def test_room_bytes_do_not_depend_on_the_rooms_compiled_before():
    # The room is written into a bytes object first sized at the length of the
    # last room compiled: a smaller and a larger room (over 2 MB, whose lengths
    # take a byte more), and a compile that fails once its nodes are written.
    texts = {
        "one leaf": text(static_room("v13", configuration([raw_leaf("r", "R")], []))),
        "every kind": text(interactive_room("v13", configuration(every_kind_nodes(),
                                                                 every_kind_participants()))),
        "long statement": text(static_room("v13", configuration(
            [raw_leaf("r", "R"), sql("q", "Q", "SELECT 1 --" + "x" * 2_200_000, [("r", "r")])],
            [participant("a@x", analyst("q"))]))),
    }
    failing = text(static_room("v13", configuration([raw_leaf("r", "R")],
                                                    [participant("a@x", analyst("missing"))])))
    first = check_output_independent_of_earlier_compiles(
        lambda document: m.compile_data_science_data_room(document).data_room, texts, failing,
        "No node found for 'missing'")
    assert len(first["long statement"]) > 2**21
