"""Data science rooms and commits of version v2: validated tables, SQLite,
the S3 region rule, post nodes, report permissions."""

import json

import pytest

import _tzr_py as m
from documents import (SPECS, analyst, commit, computation, configuration, node, owner,
                       participant, raw_leaf, s3_sink, scripting, sql, text)
from test_rooms_v0_v1 import BASIC, branch, container, elements_of, permission_names, static_content


def table_v2(node_id, name, columns, static="static", python="python", table_rules=None):
    return node(node_id, name, {"leaf": {"isRequired": True, "kind": {"table": {
        "columns": [{"name": n, "dataFormat": {"isNullable": nullable, "dataType": t},
                     "validation": {"name": n, "formatType": fmt, "allowNull": nullable,
                                    **({"hashWith": "SHA256_HEX"} if fmt == "EMAIL" else {})}}
                    for n, t, fmt, nullable in columns],
        "validationNode": {"staticContentSpecificationId": static, "pythonSpecificationId": python,
                           "validation": table_rules or {}}}}}})


def sqlite(node_id, name, tables):
    return computation(node_id, name, "sqlite", {
        "staticContentSpecificationId": "static", "sqliteSpecificationId": "sql", "statement": "SELECT 1",
        "dependencies": [{"tableName": t, "nodeId": n} for t, n in tables],
        "enableLogsOnError": True, "enableLogsOnSuccess": False})


def config_v2(nodes, participants, **flags):
    config = configuration(nodes, participants)
    config.update({"enableServersideWasmValidation": False, "enableTestDatasets": False,
                   "enablePostWorker": False, "enableSqliteWorker": True})
    config.update(flags)
    return config


USERS = [("id", "integer", "INTEGER", False), ("email", "string", "EMAIL", True)]
VALIDATION_IDS = ["_validation_config", "_validation", "_validation_report", "_validation_check"]


def room_v2():
    return config_v2([
        table_v2("t", "Users", USERS, table_rules={"uniqueness": {"uniqueKeys": [{"columns": [0]}]}}),
        table_v2("u", "Orders", [("n", "float", "FLOAT", False)]),
        raw_leaf("r", "Raw"),
        sql("q", "Q", "SELECT * FROM users", [("users", "t")]),
        sqlite("l", "Lite", [("users", "t"), ("raw", "r")]),
        scripting("s", "S", ["t", "l"]),
    ], [participant("owner@x", owner("t"), owner("r"), analyst("l"), owner("t"))])


def test_element_order_with_shared_validation_nodes(pb):
    _, elements, ids = elements_of(pb, m.compile_data_science_data_room(text({"v2": {"static": room_v2()}})))
    assert ids == [s["id"] for s in SPECS] + [
        "t_leaf", "__validation_wasm", "__validation_script", "__validation_check",
        *("t" + suffix for suffix in VALIDATION_IDS),
        "u_leaf", *("u" + suffix for suffix in VALIDATION_IDS),
        "r", "q", "l_configuration", "l_container", "s_main_script", "s_container",
        "authentication_method", "participant_owner@x"]


def test_table_leaf_validation_pipeline(pb):
    _, elements, _ = elements_of(pb, m.compile_data_science_data_room(text({"v2": {"static": room_v2()}})))
    assert elements["t_leaf"].ComputeNode.node_name == "Users_leaf"
    # Every pipeline node runs with the Python specification's protocol (4).
    for element_id in ["__validation_wasm", "t_validation_config", "t_validation", "t_validation_check"]:
        assert branch(elements[element_id]).protocol.version == 4
    assert branch(elements["t_validation_config"]).attestation_specification_id == "static"
    assert branch(elements["t_validation"]).attestation_specification_id == "python"
    config = json.loads(static_content(pb, elements["t_validation_config"]))
    assert config == {"version": "v0", "config": {
        "columns": [{"name": "id", "formatType": "INTEGER", "allowNull": False},
                    {"name": "email", "formatType": "HASH_SHA256_HEX", "allowNull": True}],
        "table": {"uniqueness": {"uniqueKeys": [{"columns": [0]}]}}}}
    validation = container(pb, elements["t_validation"])
    assert list(validation.command) == [
        "python", "/input/run_validation.py", "--input", "/input/input_data", "--config",
        "/input/validation_config", "--wasm", "/input/validate_wasm", "--output", "/output/dataset.csv",
        "--report", "/output/validation-report.json", "--types", "/output/types"]
    assert [(mp.path, mp.dependency) for mp in validation.mount_points] == [
        ("run_validation.py", "__validation_script"), ("validate_wasm", "__validation_wasm"),
        ("validation_config", "t_validation_config"), ("input_data", "t_leaf")]
    assert list(branch(elements["t_validation"]).dependencies) == [
        "t_leaf", "__validation_wasm", "__validation_script", "t_validation_config"]
    assert list(container(pb, elements["t_validation_report"]).command) == [
        "cp", "/input/validation/validation-report.json", "/output/validation-report.json"]
    assert list(branch(elements["t_validation_check"]).dependencies) == ["t_validation", "__validation_check"]


def test_sqlite_and_dependants_read_checked_tables(pb):
    _, elements, _ = elements_of(pb, m.compile_data_science_data_room(text({"v2": {"static": room_v2()}})))
    assert list(branch(elements["q"]).dependencies) == ["t_validation_check"]
    lite = container(pb, elements["l_container"])
    assert list(lite.command) == ["run-sql-worker", "--input", "Users", "--input", "Raw", "--config",
                                  "Lite_configuration"]
    assert [(mp.path, mp.dependency) for mp in lite.mount_points] == [
        ("Users", "t_validation_check"), ("Raw", "r"), ("Lite_configuration", "l_configuration")]
    dependencies = list(branch(elements["l_container"]).dependencies)
    assert dependencies == ["t_validation_check", "r", "l_configuration"]
    assert branch(elements["l_container"]).attestation_specification_id == "sql"
    sql_config, _ = pb.framed(pb.workers.sql.SqlWorkerConfiguration,
                              static_content(pb, elements["l_configuration"]))
    assert not sql_config.computation.HasField("privacy_filter")
    assert [(d.table, d.dependency) for d in sql_config.computation.table_dependency_mappings] == [
        ("users", "t_validation_check"), ("raw", "r")]
    script = container(pb, elements["s_container"])
    assert [(mp.path, mp.dependency) for mp in script.mount_points][1:] == [
        ("Users", "t_validation_check"), ("Lite", "l_container")]


def test_report_permissions_follow_the_roles(pb):
    _, elements, _ = elements_of(pb, m.compile_data_science_data_room(text({"v2": {"static": room_v2()}})))
    grants = elements["participant_owner@x"].UserPermission.permissions
    assert permission_names(elements["participant_owner@x"]) == BASIC + [
        "LeafCrudPermission", "ExecuteComputePermission", "RetrieveComputeResultPermission"] * 2 + [
        "ExecuteComputePermission", "RetrieveComputeResultPermission",
        "LeafCrudPermission", "ExecuteComputePermission", "RetrieveComputeResultPermission",
        "RetrieveComputeResultPermission", "ExecuteComputePermission"] * 1 + [
        "RetrieveComputeResultPermission", "ExecuteComputePermission"]
    ids = [getattr(g, g.WhichOneof("permission")) for g in grants[7:]]
    assert ids[0].leaf_node_id == "t_leaf"
    assert ids[1].compute_node_id == "t_validation_check"
    assert ids[7].compute_node_id == "l_container"
    # The report grants come last, once per data-owner role of a table.
    assert [i.compute_node_id for i in ids[-4:]] == ["t_validation_report"] * 4


@pytest.mark.parametrize("nodes,message", [
    ([computation("p", "P", "post", {"specificationId": "x", "dependency": "r", "useMockBackend": False})],
     "Post computation nodes no longer supported"),
    ([raw_leaf("r", "R"), s3_sink("k", "K", "r", "r", region="")],
     "AWS S3Sink Computation requires region to be set"),
    ([table_v2("t", "T", [], python="missing")], "No python enclave specification found for 'missing'"),
    ([sqlite("l", "L", [("x", "nope")])], "No node found for 'nope'"),
    ([raw_leaf("r", "-r"), sqlite("l", "L", [("x", "r")])],
     "Node 'l': dependency name '-r' cannot be passed as a command argument: it starts with '-'"),
])
def test_v2_compile_errors(nodes, message):
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(text({"v2": {"static": config_v2(nodes, [])}}))
    assert info.value.args == ("Failed to compile: " + message,)


def test_gcs_sink_without_region_compiles():
    nodes = [raw_leaf("r", "R"), s3_sink("k", "K", "r", "r", provider="Gcs", region="")]
    m.compile_data_science_data_room(text({"v2": {"static": config_v2(nodes, [])}}))


def test_v2_documents_keep_their_flags_and_verify():
    document = {"v2": {"static": config_v2([raw_leaf("r", "R")], [], enableTestDatasets=True)}}
    output = m.compile_data_science_data_room(text(document))
    assert json.loads(output.high_level) == document
    assert m.verify_data_room(output.data_room, [], output.high_level) == output.high_level.decode()
    missing = {"v2": {"static": configuration([], [])}}
    with pytest.raises(OSError, match="missing field `enableServersideWasmValidation`"):
        m.compile_data_science_data_room(text(missing))


def test_v2_commit_adds_a_validated_table(pb):
    document = {"v2": {"interactive": {"initialConfiguration": room_v2(), "commits": [],
                                       "enableAutomergeFeature": True}}}
    room = m.compile_data_science_data_room(text(document))
    new_table = table_v2("n", "New", [("x", "integer", "INTEGER", False)])
    out = m.compile_data_science_commit(text({"v2": commit("c1", new_table, analysts=["owner@x"])}),
                                        room.commit_context)
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, out.commit)
    kinds = [(mod.WhichOneof("modification"), getattr(mod, mod.WhichOneof("modification")).element.id)
             for mod in compiled.modifications]
    # The room's shared validation nodes are added again by the commit.
    assert kinds == [("Add", "n_leaf"), ("Add", "__validation_wasm"), ("Add", "__validation_script"),
                     ("Add", "__validation_check"), *[("Add", "n" + s) for s in VALIDATION_IDS],
                     ("Change", "participant_owner@x")]
    assert m.verify_configuration_commit(out.commit, out.high_level,
                                         room.commit_context) == out.high_level.decode()
    with pytest.raises(OSError, match="Incompatible compile context"):
        m.compile_data_science_commit(text({"v1": commit("c1", raw_leaf("z", "Z"))}), room.commit_context)
