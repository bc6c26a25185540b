"""Data science rooms of versions v0 and v1: compiled elements, permissions,
verification and the entry points' failures."""

import json
import pathlib

import pytest

import _tzr_py as m
from documents import (MANAGER, analyst, configuration, interactive_room, matching, owner, participant,
                       raw_leaf, s3_sink, scripting, sql, static_room, synthetic,
                       table_leaf, text)
from room_helpers import branch, static_content  # noqa: F401
from room_helpers import image as container

ASSETS = pathlib.Path(__file__).resolve().parents[2] / "assets"
BASIC = ["RetrieveDataRoomStatusPermission", "RetrieveAuditLogPermission", "RetrieveDataRoomPermission",
         "RetrievePublishedDatasetsPermission", "DryRunPermission", "CasAuxiliaryStatePermission",
         "ReadAuxiliaryStatePermission"]
SPEC_IDS = ["sql", "python", "r", "static", "synth", "s3"]


def full_room_nodes():
    return [
        raw_leaf("r", "Raw data"),
        table_leaf("t", "Table", [("a", "integer", True), ("b", "float", False), ("c", "string", True)]),
        sql("q", "Query", "SELECT * FROM x", [("x", "t"), ("y", "t")], minimum_rows=-5),
        scripting("s", "Script", ["t", "q"], extra_scripts=[("a.py", "A"), ("b.py", "B")]),
        scripting("rs", "R script", [], language="r"),
        synthetic("y", "Synth", "r", [
            {"index": 0, "name": "a", "shouldMaskColumn": True,
             "dataFormat": {"isNullable": True, "dataType": "string"}, "maskType": "email"},
            {"index": 1, "name": None, "shouldMaskColumn": False,
             "dataFormat": {"isNullable": False, "dataType": "integer"}, "maskType": "genericNumber"}]),
        s3_sink("k", "Sink", "r", "q"),
        matching("mt", "Match", ["t", "q"]),
    ]


EXPECTED_IDS = SPEC_IDS + [
    "r", "t_leaf", "t_verification", "q", "s_script_0", "s_script_1", "s_main_script", "s_container",
    "rs_main_script", "rs_container", "y_configuration", "y_container", "k",
    "mt_matching_config", "mt_script", "mt_match_node", "mt_match_filter_script", "mt_match_filter_node",
    "authentication_method", "participant_owner@x.com", "participant_analyst@x.com"]


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def elements_of(pb, output):
    room, _ = pb.framed(pb.data_room.DataRoom, output.data_room)
    elements = room.initial_configuration.elements
    return room, {e.id: e for e in elements}, [e.id for e in elements]


def permission_names(element):
    return [p.WhichOneof("permission") for p in element.UserPermission.permissions]


@pytest.fixture(params=["v0", "v1"])
def version(request):
    return request.param


@pytest.fixture
def full_room():
    return configuration(full_room_nodes(), [
        participant("owner@x.com", owner("t"), owner("r")),
        participant("analyst@x.com", MANAGER, analyst("mt"), MANAGER)])


def test_static_room_elements_in_order(pb, version, full_room):
    output = compile_room(static_room(version, full_room))
    room, elements, ids = elements_of(pb, output)
    assert ids == EXPECTED_IDS
    assert (room.id, room.name, room.description) == ("room-1", "Clean room", "A room for tests")
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert output.commits == []
    assert isinstance(output.commit_context, m.PyCommitCompileContext)
    # The canonical high-level text: compact, keys in declaration order.
    assert output.high_level.decode() == json.dumps(static_room(version, full_room), separators=(",", ":"),
                                                    ensure_ascii=False)
    # Attestation elements carry the decoded specification.
    assert elements["sql"].WhichOneof("element") == "AttestationSpecification"


def test_leaves_and_sql(pb, version, full_room):
    _, elements, _ = elements_of(pb, compile_room(static_room(version, full_room)))
    assert elements["r"].ComputeNode.node_name == "Raw data"
    assert elements["r"].ComputeNode.Leaf.is_required is True
    leaf = elements["t_leaf"].ComputeNode
    assert (leaf.node_name, leaf.Leaf.is_required) == ("Table_leaf", False)

    verification = elements["t_verification"]
    assert verification.ComputeNode.node_name == "Table_verification"
    assert list(branch(verification).dependencies) == ["t_leaf"]
    assert branch(verification).output_format == pb.data_room.Zip
    assert branch(verification).attestation_specification_id == "sql"
    assert branch(verification).protocol.version == 3
    sql_config, _ = pb.framed(pb.workers.sql.SqlWorkerConfiguration, branch(verification).config)
    columns = sql_config.validation.schema.columns
    assert [(c.name, c.data_format.data_type, c.data_format.is_nullable) for c in columns] == [
        ("a", 0, True), ("b", 2, False), ("c", 1, True)]

    query = elements["q"]
    assert list(branch(query).dependencies) == ["t_verification", "t_verification"]
    sql_config, _ = pb.framed(pb.workers.sql.SqlWorkerConfiguration, branch(query).config)
    computation = sql_config.computation
    assert computation.statement == "SELECT * FROM x"
    # A negative minimum travels with the same 64 bits in the unsigned field.
    assert computation.privacy_filter.minimum_rows_count == 2**64 - 5
    assert [(d.table, d.dependency) for d in computation.table_dependency_mappings] == [
        ("x", "t_verification"), ("y", "t_verification")]


def test_scripting_nodes(pb, version, full_room):
    _, elements, _ = elements_of(pb, compile_room(static_room(version, full_room)))
    assert elements["s_script_0"].ComputeNode.node_name == "a.py"
    assert static_content(pb, elements["s_script_1"]) == b"B"
    assert branch(elements["s_script_0"]).attestation_specification_id == "static"
    assert branch(elements["s_script_0"]).output_format == pb.data_room.Raw
    assert list(branch(elements["s_script_0"]).dependencies) == []
    assert static_content(pb, elements["s_main_script"]) == b"print('hello')\n"

    container_element = elements["s_container"]
    assert container_element.ComputeNode.node_name == "Script"
    image = container(pb, container_element)
    assert list(image.command) == ["python", "/input/script.py"]
    assert [(mp.path, mp.dependency) for mp in image.mount_points] == [
        ("script.py", "s_main_script"), ("code/a.py", "s_script_0"), ("code/b.py", "s_script_1"),
        ("Table", "t_verification"), ("Query", "q")]
    assert image.output_path == "/output"
    assert (image.enable_logs_on_error, image.enable_logs_on_success) == (True, False)
    assert not image.HasField("minimum_container_memory_size")
    assert list(branch(container_element).dependencies) == [
        "s_main_script", "s_script_0", "s_script_1", "t_verification", "q"]
    assert branch(container_element).attestation_specification_id == "python"

    r_image = container(pb, elements["rs_container"])
    assert list(r_image.command) == ["Rscript", "/input/script.R"]
    assert [(mp.path, mp.dependency) for mp in r_image.mount_points] == [("script.R", "rs_main_script")]
    assert branch(elements["rs_container"]).protocol.version == 5


def test_synthetic_sink_and_matching(pb, version, full_room):
    _, elements, _ = elements_of(pb, compile_room(static_room(version, full_room)))
    synth_config, _ = pb.framed(pb.workers.synth_data.SyntheticDataConfiguration,
                                static_content(pb, elements["y_configuration"]))
    assert [(c.index, c.data_format.data_type, c.data_format.is_nullable, c.mask.mask_type)
            for c in synth_config.columns] == [(0, 1, True, 7)]
    assert synth_config.output_original_data_statistics is True
    assert synth_config.epsilon == 1.5
    assert elements["y_configuration"].ComputeNode.node_name == "Synth_configuration"
    image = container(pb, elements["y_container"])
    assert list(image.command) == ["generate-synth-data"]
    assert [(mp.path, mp.dependency) for mp in image.mount_points] == [
        ("config", "y_configuration"), ("input", "r")]
    assert list(branch(elements["y_container"]).dependencies) == ["y_configuration", "r"]

    sink = elements["k"]
    assert list(branch(sink).dependencies) == ["r", "q"]
    assert branch(sink).output_format == pb.data_room.Raw
    s3_config, _ = pb.framed(pb.workers.s3_sink.S3SinkWorkerConfiguration, branch(sink).config)
    assert (s3_config.endpoint, s3_config.region, s3_config.s3_provider) == (
        "https://s3.example.com", "eu-west-1", 0)
    assert [(o.dependency, o.zip.WhichOneof("kind")) for o in s3_config.objects] == [("q", "all_files")]
    assert s3_config.user.dependency == "r"
    assert not s3_config.HasField("reserved_text")

    config = static_content(pb, elements["mt_matching_config"])
    assert config == (b'{"query":{"==":[{"var":"a.email"},{"var":"b.email"}]},"round":100,'
                      b'"epsilon":1,"sensitivity":10,"dependency_paths":["Table","Query"]}')
    assert elements["mt_matching_config"].ComputeNode.node_name == "mt_matching_config"
    match_image = container(pb, elements["mt_match_node"])
    assert list(match_image.command) == ["python3", "/input/match.py"]
    assert [(mp.path, mp.dependency) for mp in match_image.mount_points] == [
        ("Table", "t_verification"), ("Query", "q"),
        ("matching_node_config.json", "mt_matching_config"), ("match.py", "mt_script")]
    assert list(branch(elements["mt_match_node"]).dependencies) == [
        "t_verification", "q", "mt_matching_config", "mt_script"]
    filter_element = elements["mt_match_filter_node"]
    assert filter_element.ComputeNode.node_name == "Match"
    filter_image = container(pb, filter_element)
    assert list(filter_image.command) == ["python3", "/input/match_filter.py"]
    assert [(mp.path, mp.dependency) for mp in filter_image.mount_points] == [
        ("match_results", "mt_match_node"), ("match_filter.py", "mt_match_filter_script")]
    # The shipped programs travel byte for byte.
    assert static_content(pb, elements["mt_script"]) == (ASSETS / "matching" / "match.py").read_bytes()
    assert static_content(pb, elements["mt_match_filter_script"]) == (
        ASSETS / "matching" / "match_filter.py").read_bytes()


def test_participant_permissions(pb, version, full_room):
    _, elements, _ = elements_of(pb, compile_room(static_room(version, full_room)))
    owner_element = elements["participant_owner@x.com"].UserPermission
    assert owner_element.email == "owner@x.com"
    assert owner_element.authentication_method_id == "authentication_method"
    assert permission_names(elements["participant_owner@x.com"]) == BASIC + [
        "LeafCrudPermission", "ExecuteComputePermission", "RetrieveComputeResultPermission"] * 2
    grants = owner_element.permissions[7:]
    assert grants[0].LeafCrudPermission.leaf_node_id == "t_leaf"
    assert grants[1].ExecuteComputePermission.compute_node_id == "t_verification"
    assert grants[3].LeafCrudPermission.leaf_node_id == "r"
    assert grants[4].ExecuteComputePermission.compute_node_id == "r"
    analyst_permissions = elements["participant_analyst@x.com"].UserPermission.permissions
    assert permission_names(elements["participant_analyst@x.com"]) == BASIC + [
        "UpdateDataRoomStatusPermission", "ExecuteComputePermission",
        "RetrieveComputeResultPermission", "UpdateDataRoomStatusPermission"]
    assert analyst_permissions[8].ExecuteComputePermission.compute_node_id == "mt_match_filter_node"


@pytest.mark.parametrize("development,interactive,extra", [
    (False, False, []),
    (True, False, ["ExecuteDevelopmentComputePermission"]),
    (False, True, ["GenerateMergeSignaturePermission", "MergeConfigurationCommitPermission"]),
    (True, True, ["ExecuteDevelopmentComputePermission", "GenerateMergeSignaturePermission",
                  "MergeConfigurationCommitPermission"]),
])
def test_basic_permissions(pb, version, development, interactive, extra):
    config = configuration([raw_leaf("r", "R")], [participant("u@x")], enable_development=development)
    document = interactive_room(version, config) if interactive else static_room(version, config)
    room, elements, _ = elements_of(pb, compile_room(document))
    assert permission_names(elements["participant_u@x"]) == BASIC + extra
    expected_policy = "AffectedDataOwnersApprovePolicy" if interactive else "StaticDataRoomPolicy"
    assert room.governance_protocol.WhichOneof("policy") == expected_policy


def test_authentication_element(pb, version):
    config = configuration([], [], secret="AAEC")
    _, elements, _ = elements_of(pb, compile_room(static_room(version, config)))
    method = elements["authentication_method"].AuthenticationMethod
    assert method.vx_pki.root_certificate_pem == b"-----BEGIN CERTIFICATE-----\n"
    assert method.dcr_secret.dcr_secret_id == b"\x00\x01\x02"
    assert not method.HasField("personal_pki")
    _, elements, _ = elements_of(pb, compile_room(static_room(version, configuration([], []))))
    assert not elements["authentication_method"].AuthenticationMethod.HasField("dcr_secret")


@pytest.mark.parametrize("nodes,participants,message", [
    ([table_leaf("t", "T", [], spec_id="nope")], [], "No enclave specification found for 'nope'"),
    ([sql("q", "Q", "", [("x", "missing")], spec_id="nope")], [], "No node found for 'missing'"),
    ([scripting("s", "S", ["missing"])], [], "Node not found"),
    ([synthetic("y", "Y", "missing", [])], [], "No node found for 'missing'"),
    ([s3_sink("k", "K", "c", "u")], [], "No node found for 'c'"),
    ([matching("mt", "M", [], config="not json")], [], "Failed to deserialise Match node config"),
    ([matching("mt", "M", [], config='{"query": "or"}')], [], "Failed to deserialise Match node config"),
    ([sql("q", "Q", "", [])], [participant("u", owner("q"))], "No node found for 'q'"),
    ([], [participant("u", analyst("zz"))], "No node found for 'zz'"),
])
def test_compile_errors(version, nodes, participants, message):
    with pytest.raises(OSError) as info:
        compile_room(static_room(version, configuration(nodes, participants)))
    assert info.value.args == ("Failed to compile: " + message,)


def test_compile_errors_of_specifications_and_secret(version):
    bad_base64 = configuration([], [],
                               specs=[{"id": "x", "attestationProtoBase64": "@@", "workerProtocol": 1}])
    with pytest.raises(OSError, match=r"^Failed to compile: Failed to decode base64 attestation spec 'x': "):
        compile_room(static_room(version, bad_base64))
    empty = configuration([], [], specs=[{"id": "x", "attestationProtoBase64": "", "workerProtocol": 1}])
    with pytest.raises(OSError, match=r"^Failed to compile: Failed to decode attestation spec 'x': "):
        compile_room(static_room(version, empty))
    with pytest.raises(OSError, match=r"^Failed to compile: Failed to decode dcr secret id: "):
        compile_room(static_room(version, configuration([], [], secret="not base64!")))


@pytest.mark.parametrize("name", ["", ".", "..", "/etc", "a/../b", "x\u0000y"])
def test_display_names_cannot_leave_the_input_folder(version, name):
    config = configuration([raw_leaf("r", name), scripting("s", "S", ["r"])], [])
    with pytest.raises(OSError, match=r"^Failed to compile: Node 's': dependency name .* cannot be mounted"):
        compile_room(static_room(version, config))


def test_ordinary_display_names_stay_allowed(pb, version):
    config = configuration([raw_leaf("r", "My data/2024 é"), scripting("s", "S", ["r"])], [])
    _, elements, _ = elements_of(pb, compile_room(static_room(version, config)))
    assert container(pb, elements["s_container"]).mount_points[1].path == "My data/2024 é"


def test_repeated_node_ids(pb, version):
    # Every node compiles from its own text; lookups see the later node of an id.
    config = configuration([raw_leaf("d", "First"), scripting("s", "S", ["d"]), raw_leaf("d", "Second")], [])
    output = compile_room(static_room(version, config))
    room, elements, ids = elements_of(pb, output)
    leaves = [e for e in room.initial_configuration.elements if e.id == "d"]
    assert [e.ComputeNode.node_name for e in leaves] == ["First", "Second"]
    assert container(pb, elements["s_container"]).mount_points[1].path == "Second"
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()


@pytest.mark.parametrize("document", [
    '{"v14": {}}', '{"V1": {}}', '{}', '[]', '"v1"', '{"v1": {"static": {}}} x', '',
    '{"v1": {"bogus": {}}}', '{"v0": {"static": {}, "interactive": {}}}',
])
def test_unreadable_rooms(document):
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(document)
    assert info.value.args[0].startswith("Failed to decode input: Error(")


def test_room_read_errors_name_the_problem():
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room('{"v14": {}}')
    assert info.value.args[0] == (
        'Failed to decode input: Error("unknown variant `v14`, expected one of `v0`, `v1`, `v2`, `v3`, '
        '`v4`, `v5`, `v6`, `v7`, `v8`, `v9`, `v10`, `v11`, `v12`, `v13`", line: 1, column: 6)')
    config = configuration([], [])
    room = {"v1": {"interactive": {"initialConfiguration": config, "commits": []}}}
    with pytest.raises(OSError, match="missing field `enableAutomergeFeature`"):
        m.compile_data_science_data_room(text(room))
    # The same document is a complete v0 room.
    m.compile_data_science_data_room(text({"v0": room["v1"]}))


def test_verify_round_trip_and_mismatch(version, full_room):
    output = compile_room(static_room(version, full_room))
    verified = m.verify_data_room(output.data_room, output.commits, output.high_level)
    assert verified == output.high_level.decode()
    # Accepted as any byte sequence, and bytes after the message are ignored.
    assert m.verify_data_room(bytearray(output.data_room) + b"\x01", [], list(output.high_level)) == verified

    changed = json.loads(output.high_level)
    changed[version]["static"]["title"] = "Another title"
    with pytest.raises(OSError) as info:
        m.verify_data_room(output.data_room, [], json.dumps(changed).encode())
    assert info.value.args[0].startswith(
        'Failed to verify: Expected: (DataRoom { id: "room-1", name: "Clean room"')
    assert ' but got: (DataRoom { id: "room-1", name: "Another title"' in info.value.args[0]


def test_verify_failures(version):
    output = compile_room(static_room(version, configuration([raw_leaf("r", "R")], [])))
    with pytest.raises(OSError,
                       match=r"^Failed to verify: failed to decode DataRoom: DecodeError \{ description: "):
        m.verify_data_room(output.data_room[:-1], [], output.high_level)
    with pytest.raises(OSError,
                       match=r"^Failed to verify: failed to decode ConfigurationCommit: DecodeError"):
        m.verify_data_room(output.data_room, [b"\x05\x01"], output.high_level)
    with pytest.raises(OSError, match=r"^Failed to verify: Failed to decode input: Error\("):
        m.verify_data_room(output.data_room, [], b"{}")
    broken = json.loads(output.high_level)
    broken[version]["static"]["nodes"].append(sql("q", "Q", "", [("x", "missing")]))
    with pytest.raises(OSError) as info:
        m.verify_data_room(output.data_room, [], json.dumps(broken).encode())
    assert info.value.args[0] == ("Failed to verify: encoding to encoded type failed:"
                                  " No node found for 'missing'")
