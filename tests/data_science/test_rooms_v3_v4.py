"""Data science rooms and commits of versions v3 and v4: the documents, the
elements every node kind compiles to, the participants' grants and the
commit chain. v3 wraps Python scripts and sizes SQLite containers; v4 also
validates tables with the newer pipeline and has dependants read a table's
validated dataset while waiting for its check."""

import json
import re

import pytest

import _tzr_py as m
from documents import (ROOM_ID_HEX, SPECS, analyst, commit, computation, empty_history_pin,
                       matching, next_pin, owner,
                       participant, raw_leaf, s3_sink, scripting, sql, synthetic, text)
from test_rooms_v0_v1 import ASSETS, BASIC, branch, container, elements_of, permission_names, static_content
from test_rooms_v2 import USERS, config_v2, sqlite, table_v2

VERSIONS = ["v3", "v4"]
VALIDATION_IDS = ["_validation_config", "_validation", "_validation_report", "_validation_check"]
# The elements a room's first validated table adds before its own.
SHARED_VALIDATION = {"v3": ["__validation_wasm", "__validation_script", "__validation_check"],
                     "v4": ["__validation_script", "__validation_check"]}
# What dependants of table "t" list, and read, in each version.
TABLE_DEPENDENCY = {"v3": ["t_validation_check"], "v4": ["t_validation", "t_validation_check"]}
TABLE_READ = {"v3": "t_validation_check", "v4": "t_validation"}
WRAPPER = (ASSETS / "scripting" / "safe_error_wrapper.py").read_bytes()


def config_v3(nodes, participants, **flags):
    config = config_v2(nodes, participants)
    config["enableSafePythonWorkerStacktrace"] = False
    config.update(flags)
    return config


def with_memory(node, size, ratio):
    node["kind"]["computation"]["kind"]["scripting"].update(
        {"minimumContainerMemorySize": size, "extraChunkCacheSizeToAvailableMemoryRatio": ratio})
    return node


def every_kind():
    """One node of each kind v3 and v4 compile, reading the validated table where it can."""
    return [
        table_v2("t", "Users", USERS),
        raw_leaf("r", "Raw"),
        sql("q", "Q", "SELECT * FROM users", [("users", "t")]),
        sqlite("l", "Lite", [("users", "t"), ("raw", "r")]),
        with_memory(scripting("s", "Script", ["t", "l"], extra_scripts=[("a.py", "A")]), 1000, 0.5),
        scripting("rs", "R script", ["r"], language="r"),
        synthetic("y", "Synth", "t", [
            {"index": 0, "name": "id", "shouldMaskColumn": True,
             "dataFormat": {"isNullable": False, "dataType": "integer"}, "maskType": "genericNumber"}]),
        s3_sink("k", "Sink", "r", "t"),
        matching("mt", "Match", ["t", "r"]),
    ]


def every_kind_room(**flags):
    return config_v3(every_kind(), [
        participant("owner@x", owner("t"), analyst("mt"), owner("r")),
        participant("analyst@x", analyst("t"), analyst("l")),
    ], **flags)


def compiled(pb, version, config):
    return elements_of(pb, m.compile_data_science_data_room(text({version: {"static": config}})))


def mounts(image):
    return [(mp.path, mp.dependency) for mp in image.mount_points]


def granted(element):
    """(permission kind, node id) per grant after the basic ones."""
    out = []
    for grant in element.UserPermission.permissions[len(BASIC):]:
        kind = grant.WhichOneof("permission")
        value = getattr(grant, kind)
        out.append((kind, getattr(value, "leaf_node_id", "") or getattr(value, "compute_node_id", "")))
    return out


@pytest.mark.parametrize("version", VERSIONS)
def test_every_node_kind_compiles_in_order_and_verifies(pb, version):
    document = {version: {"static": every_kind_room()}}
    output = m.compile_data_science_data_room(text(document))
    room, _, ids = elements_of(pb, output)
    assert ids == [s["id"] for s in SPECS] + [
        "t_leaf", *SHARED_VALIDATION[version], *("t" + suffix for suffix in VALIDATION_IDS),
        "r", "q", "l_configuration", "l_container",
        "s_script_0", "s_main_script", "s_main_script_wrapped", "s_container",
        "rs_main_script", "rs_container", "y_configuration", "y_container", "k",
        "mt_matching_config", "mt_script", "mt_match_node", "mt_match_filter_script", "mt_match_filter_node",
        "authentication_method", "participant_owner@x", "participant_analyst@x"]
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert json.loads(output.high_level) == document
    assert output.commits == []
    assert m.verify_data_room(output.data_room, [], output.high_level) == output.high_level.decode()


@pytest.mark.parametrize("version", VERSIONS)
def test_dependants_of_a_validated_table(pb, version):
    _, elements, _ = compiled(pb, version, every_kind_room())
    read, listed = TABLE_READ[version], TABLE_DEPENDENCY[version]
    assert list(branch(elements["q"]).dependencies) == listed
    sql_config, _ = pb.framed(pb.workers.sql.SqlWorkerConfiguration, branch(elements["q"]).config)
    mappings = sql_config.computation.table_dependency_mappings
    assert [(d.table, d.dependency) for d in mappings] == [("users", read)]

    # SQLite: the mounted elements, the configuration, then what the tables' dependants also wait for.
    lite = container(pb, elements["l_container"])
    assert list(lite.command) == ["run-sql-worker", "--input", "Users", "--input", "Raw", "--config",
                                  "Lite_configuration"]
    assert mounts(lite) == [("Users", read), ("Raw", "r"), ("Lite_configuration", "l_configuration")]
    assert list(branch(elements["l_container"]).dependencies) == (
        [read, "r", "l_configuration"] + listed[1:])

    script = container(pb, elements["s_container"])
    assert list(script.command) == ["python", "/input/script.py"]
    assert mounts(script) == [("script.py", "s_main_script"), ("code/a.py", "s_script_0"), ("Users", read),
                              ("Lite", "l_container"), ("__main_script.py", "s_main_script_wrapped")]
    assert list(branch(elements["s_container"]).dependencies) == [
        "s_main_script", "s_script_0", *listed, "l_container", "s_main_script_wrapped"]

    assert list(branch(elements["y_container"]).dependencies) == ["y_configuration", *listed]
    assert mounts(container(pb, elements["y_container"])) == [("config", "y_configuration"), ("input", read)]
    # A sink lists only what it reads.
    assert list(branch(elements["k"]).dependencies) == ["r", read]
    assert list(branch(elements["mt_match_node"]).dependencies) == [
        *listed, "r", "mt_matching_config", "mt_script"]
    assert mounts(container(pb, elements["mt_match_node"])) == [
        ("Users", read), ("Raw", "r"), ("matching_node_config.json", "mt_matching_config"),
        ("match.py", "mt_script")]


@pytest.mark.parametrize("version,sqlite_memory,script_memory", [
    ("v3", 268435456, None),  # the node's own memory settings are not asked for
    ("v4", 2147483648, 1000),
])
def test_container_memory(pb, version, sqlite_memory, script_memory):
    _, elements, _ = compiled(pb, version, every_kind_room())
    lite = container(pb, elements["l_container"])
    assert lite.minimum_container_memory_size == sqlite_memory
    assert lite.extra_chunk_cache_size_to_available_memory_ratio == 1.0
    script = container(pb, elements["s_container"])
    if script_memory is None:
        assert not script.HasField("minimum_container_memory_size")
        assert not script.HasField("extra_chunk_cache_size_to_available_memory_ratio")
    else:
        assert script.minimum_container_memory_size == script_memory
        assert script.extra_chunk_cache_size_to_available_memory_ratio == 0.5
    for plain in ["rs_container", "y_container", "mt_match_node", "mt_match_filter_node"]:
        assert not container(pb, elements[plain]).HasField("minimum_container_memory_size")


@pytest.mark.parametrize("version", VERSIONS)
def test_python_scripts_run_behind_the_wrapper(pb, version):
    # Whatever the stack-trace flag says: no compile reads it.
    outputs = [compiled(pb, version,
                        every_kind_room(enableSafePythonWorkerStacktrace=flag)) for flag in (False, True)]
    (_, elements, _), (_, other, _) = outputs
    assert elements == other
    assert static_content(pb, elements["s_main_script"]) == WRAPPER
    assert elements["s_main_script"].ComputeNode.node_name == "main"
    assert static_content(pb, elements["s_main_script_wrapped"]) == b"print('hello')\n"
    assert elements["s_main_script_wrapped"].ComputeNode.node_name == "main_wrapped"
    # R scripts run as they are.
    assert static_content(pb, elements["rs_main_script"]) == b"print('hello')\n"
    r_script = container(pb, elements["rs_container"])
    assert list(r_script.command) == ["Rscript", "/input/script.R"]
    assert mounts(r_script) == [("script.R", "rs_main_script"), ("Raw", "r")]
    assert static_content(pb, elements["mt_script"]) == (ASSETS / "matching" / "match.py").read_bytes()
    config = json.loads(static_content(pb, elements["mt_matching_config"]))
    assert config == {"query": {"==": [{"var": "a.email"}, {"var": "b.email"}]}, "round": 100, "epsilon": 1,
                      "sensitivity": 10, "dependency_paths": ["Users", "Raw"]}


def test_v4_tables_use_the_newer_validation_pipeline(pb):
    _, elements, _ = compiled(pb, "v4", every_kind_room())
    validation = container(pb, elements["t_validation"])
    command = list(validation.command)
    assert command[command.index("--wasm") + 1] == "/bin/validate.wasm"
    assert ("input_data", "t_leaf") in mounts(validation)
    # The static contents run with the Python specification's protocol (4).
    assert branch(elements["t_validation_config"]).attestation_specification_id == "static"
    assert branch(elements["t_validation_config"]).protocol.version == 4


@pytest.mark.parametrize("version,table_grant,report_grants", [
    ("v3", "t_validation_check", [("RetrieveComputeResultPermission", "t_validation_report"),
                                  ("ExecuteComputePermission", "t_validation_report")]),
    ("v4", "t_validation", [("RetrieveComputeResultPermission", "t_validation_check"),
                            ("ExecuteComputePermission", "t_validation_check"),
                            ("RetrieveComputeResultPermission", "t_validation_report"),
                            ("ExecuteComputePermission", "t_validation_report")]),
])
def test_participant_grants(pb, version, table_grant, report_grants):
    _, elements, _ = compiled(pb, version, every_kind_room())
    owner_element = elements["participant_owner@x"]
    assert permission_names(owner_element)[:len(BASIC)] == BASIC
    assert granted(owner_element) == [
        ("LeafCrudPermission", "t_leaf"), ("ExecuteComputePermission", table_grant),
        ("RetrieveComputeResultPermission", table_grant),
        ("ExecuteComputePermission", "mt_match_filter_node"),
        ("RetrieveComputeResultPermission", "mt_match_filter_node"),
        ("LeafCrudPermission", "r"), ("ExecuteComputePermission", "r"),
        ("RetrieveComputeResultPermission", "r"),
        *report_grants]
    # An analyst of a table gets no report grants.
    assert granted(elements["participant_analyst@x"]) == [
        ("ExecuteComputePermission", table_grant), ("RetrieveComputeResultPermission", table_grant),
        ("ExecuteComputePermission", "l_container"), ("RetrieveComputeResultPermission", "l_container")]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("nodes,participants,message", [
    ([computation("p", "P", "post",
                  {"specificationId": "x", "dependency": "r", "useMockBackend": False})], [],
     "Post computation nodes no longer supported"),
    ([raw_leaf("r", "R"), s3_sink("k", "K", "r", "r", region="")], [],
     "AWS S3Sink Computation requires region to be set"),
    ([table_v2("t", "T", [], python="missing")], [], "No python enclave specification found for 'missing'"),
    ([scripting("s", "S", ["gone"])], [], "Node not found"),
    ([matching("mt", "M", ["gone"])], [], "No node found for 'gone'"),
    ([synthetic("y", "Y", "gone", [])], [], "No node found for 'gone'"),
    ([matching("mt", "M", [], config="{")], [], "Failed to deserialise Match node config"),
    ([sqlite("l", "L", [])], [], None),
    ([raw_leaf("r", "R"), sql("q", "Q", "S", [])], [participant("u@x", owner("q"))], "No node found for 'q'"),
])
def test_compile_errors(version, nodes, participants, message):
    config = config_v3(nodes, participants)
    if message is None:
        # A missing SQLite specification is reported after the configuration element.
        config["enclaveSpecifications"] = [s for s in config["enclaveSpecifications"] if s["id"] != "sql"]
        message = "No enclave specification found for 'sql'"
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(text({version: {"static": config}}))
    assert info.value.args == ("Failed to compile: " + message,)


def decode_error(document):
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(document if isinstance(document, str) else text(document))
    found = re.fullmatch(r'Failed to decode input: Error\("(.*)", line: (\d+), column: (\d+)\)',
                         info.value.args[0], re.S)
    assert found, info.value.args[0]
    return found.group(1), int(found.group(2)), int(found.group(3))


def test_document_reader_errors():
    v2_config = config_v2([], [])
    v3_config = config_v3([], [])
    array_form = list(v3_config.values())
    commit_array = list(commit("c", raw_leaf("n", "N")).values())
    cases = [
        ({"v3": {"static": v2_config}}, "missing field `enableSafePythonWorkerStacktrace`"),
        ({"v4": {"static": None}}, "invalid type: null, expected struct DataScienceDataRoomConfigurationV4"),
        ({"v4": {"static": array_form[:13]}},
         "invalid length 13, expected struct DataScienceDataRoomConfigurationV4 with 14 elements"),
        ({"v3": {"static": array_form + [False]}}, "trailing characters"),
        ({"v4": {"static": dict(v3_config, enableDevelopment=1)}},
         "invalid type: integer `1`, expected a boolean"),
        ({"v3": {"static": {k: v for k, v in v3_config.items() if k not in ("title", "nodes")}}},
         "missing field `title`"),
        ({"v4": {"interactive": None}},
         "invalid type: null, expected struct InteractiveDataScienceDataRoomV4"),
        ({"v3": {"interactive": [v3_config, []]}},
         "invalid length 2, expected struct InteractiveDataScienceDataRoomV3 with 3 elements"),
        ({"v3": {"interactive": {"initialConfiguration": v3_config}}}, "missing field `commits`"),
        ({"v4": {"interactive": {"initialConfiguration": v3_config, "commits": [commit_array[:4]],
                                 "enableAutomergeFeature": False}}},
         "invalid length 4, expected struct DataScienceCommitV4 with 5 elements"),
        ({"v3": {"Static": v3_config}}, "unknown variant `Static`, expected `static` or `interactive`"),
        ({"v3": []}, "expected value"),
    ]
    for document, message in cases:
        assert decode_error(document)[0] == message, document
    # Keys are checked before their values; the position is just past the key.
    body = text(v3_config)[:-1] + ', "dcrSecretIdBase64": 5}'
    message, line, column = decode_error('{"v3": {"static": ' + body + "}}")
    assert message == "duplicate field `dcrSecretIdBase64`"
    assert (line, column) == (1, len('{"v3": {"static": ' + body) - len(": 5}"))


@pytest.mark.parametrize("version", VERSIONS)
def test_documents_are_written_back_in_canonical_form(version):
    config = config_v3([raw_leaf("r", "R")], [], enableSafePythonWorkerStacktrace=True)
    del config["dcrSecretIdBase64"]
    shuffled = dict(reversed(list(config.items())), Id="ignored", enableAllowEmptyFilesInValidation=True)
    output = m.compile_data_science_data_room(json.dumps({version: {"static": shuffled}}, indent=2))
    canonical = dict(config_v3([raw_leaf("r", "R")], [], enableSafePythonWorkerStacktrace=True))
    assert output.high_level.decode() == json.dumps({version: {"static": canonical}}, separators=(",", ":"))
    # Both versions write the same configuration text.
    other = "v4" if version == "v3" else "v3"
    relabelled = output.high_level.decode().replace(version, other, 1)
    assert m.compile_data_science_data_room(relabelled).high_level == \
        output.high_level.replace(version.encode(), other.encode(), 1)


def new_sql(node_id, table="t"):
    return sql(node_id, node_id.upper(), "SELECT 1", [("x", table)])


def modifications(pb, framed):
    message, _ = pb.framed(pb.data_room.ConfigurationCommit, framed)
    return message, [(mod.WhichOneof("modification"), getattr(mod, mod.WhichOneof("modification")).element)
                     for mod in message.modifications]


@pytest.mark.parametrize("version", VERSIONS)
def test_interactive_room_chains_commits(pb, version):
    config = config_v3([table_v2("t", "Users", USERS)], [participant("owner@x", owner("t"))])
    first = commit("c1", new_sql("a"), analysts=["owner@x", "new@x"])
    room = m.compile_data_science_data_room(text({version: {"interactive": {
        "initialConfiguration": config, "commits": [first], "enableAutomergeFeature": True}}}))
    data_room, _, _ = elements_of(pb, room)
    assert data_room.governance_protocol.WhichOneof("policy") == "AffectedDataOwnersApprovePolicy"
    assert len(room.commits) == 1
    message, mods = modifications(pb, room.commits[0])
    assert message.data_room_id == bytes.fromhex(ROOM_ID_HEX)
    assert message.data_room_history_pin == bytes.fromhex(empty_history_pin())
    assert [(kind, element.id) for kind, element in mods] == [
        ("Add", "a"), ("Add", "participant_new@x"), ("Change", "participant_owner@x")]
    assert list(mods[0][1].ComputeNode.Branch.dependencies) == TABLE_DEPENDENCY[version]
    assert granted(mods[1][1])[2:] == [("ExecuteComputePermission", "a"),
                                       ("RetrieveComputeResultPermission", "a")]
    # The changed element holds the owner's grants as they stand, the new one last, then the reports.
    table = TABLE_READ[version]
    assert permission_names(mods[2][1])[:len(BASIC)] == BASIC
    assert permission_names(mods[2][1])[len(BASIC):len(BASIC) + 2] == [
        "GenerateMergeSignaturePermission", "MergeConfigurationCommitPermission"]
    assert granted(mods[2][1])[2:] == [
        ("LeafCrudPermission", "t_leaf"), ("ExecuteComputePermission", table),
        ("RetrieveComputeResultPermission", table),
        ("ExecuteComputePermission", "a"), ("RetrieveComputeResultPermission", "a"),
        *[(kind, "t" + suffix)
          for suffix in (["_validation_check"] if version == "v4" else []) + ["_validation_report"]
          for kind in ("RetrieveComputeResultPermission", "ExecuteComputePermission")]]

    # The next commit pins the history after the first.
    pin = next_pin(ROOM_ID_HEX, room.commits)
    second = m.compile_data_science_commit(text({version: commit("c2", new_sql("b"), pin=pin)}),
                                           room.commit_context)
    message, mods = modifications(pb, second.commit)
    assert message.data_room_history_pin == bytes.fromhex(pin)
    assert [(kind, element.id) for kind, element in mods] == [("Add", "b")]
    assert m.verify_configuration_commit(second.commit, second.high_level, room.commit_context) == \
        second.high_level.decode()

    stale = empty_history_pin()
    for document, error in [
        (commit("c3", new_sql("a"), pin=stale),
         "Merge conflict: Trying to add node that was added previously"),
        (commit("c3", new_sql("b"), pin=next_pin(ROOM_ID_HEX, [room.commits[0], second.commit])),
         "Node with id b already exists"),
        (commit("c3", new_sql("z"), pin=stale[:-2]), "History pin does not refer to an existing history"),
        (commit("c3", new_sql("z"), pin=stale + "00"), "History pin does not refer to an existing history"),
        (commit("c3", new_sql("z"), pin=stale[:-1]), "Failed to decode history_pin: Odd number of digits"),
        (commit("c3", new_sql("z"), room_hex="zz", pin="0"),
         "Failed to decode enclave_data_room_id: Invalid character 'z' at position 0"),
    ]:
        with pytest.raises(OSError) as info:
            m.compile_data_science_commit(text({version: document}), second.commit_context)
        assert info.value.args == ("Failed to compile: " + error,), document

    # An older pin: the owner as it stood then, plus the new grant.
    older = m.compile_data_science_commit(
        text({version: commit("c3", new_sql("z"), analysts=["owner@x", "new@x"], pin=stale)}),
        second.commit_context)
    _, mods = modifications(pb, older.commit)
    assert [(kind, element.id) for kind, element in mods] == [
        ("Add", "z"), ("Add", "participant_new@x"), ("Change", "participant_owner@x")]
    assert [node for _, node in granted(mods[2][1]) if node in ("a", "b", "z")] == ["z", "z"]

    other = "v3" if version == "v4" else "v4"
    with pytest.raises(OSError, match="Incompatible compile context"):
        m.compile_data_science_commit(text({other: commit("c3", new_sql("z"), pin=pin)}), room.commit_context)
    assert m.verify_data_room(room.data_room, room.commits, room.high_level) == room.high_level.decode()
    with pytest.raises(OSError, match=r"Expected: \(DataRoom"):
        m.verify_data_room(room.data_room, [], room.high_level)
