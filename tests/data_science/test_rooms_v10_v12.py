"""Data science rooms of versions v10 to v12: the V9 node model, compiled by
v9's node compiler (v10) or by the v11 and v12 compilers, which validate
tables with the room-wide validation package and may drop invalid rows;
upgraded one version at a time up to v13."""

import json

import pytest

import _tzr_py as m
from documents_v9 import (EVERY_KIND_IDS_V9, EVERY_KIND_IDS_V13, ROOM_ID_HEX, SPEC_IDS, VALIDATION_ENV,
                          VALIDATION_SHARED_V13, analyst, commit, configuration, every_kind_nodes,
                          every_kind_participants, interactive_room, next_pin, owner,
                          participant, post, raw_leaf, spec,
                          sql, static_room, table, text)
from test_rooms_v0_v1 import branch, container, elements_of, static_content

VERSIONS = ["v10", "v11", "v12"]
PARTICIPANT_IDS = ["participant_owner@x", "participant_analyst@x", "participant_manager@x"]
REFUSAL = "Validation for table node within a V9 DCR does not support dropping invalid rows"
# The validation package each version's table pipeline installs.
REQUIREMENTS = {"v11": b"vx_validation==0.1.2\n", "v12": b"vx_validation==0.1.3"}


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def compile_error(call, *args):
    with pytest.raises(OSError) as info:
        call(*args)
    return info.value.args


def every_kind_room(version, **flags):
    # v10 compiles tables as v9 does, which cannot drop invalid rows.
    nodes = every_kind_nodes(drop_invalid_rows=version != "v10")
    return static_room(version, configuration(nodes, every_kind_participants(), **flags))


def is_validation(element_id):
    return element_id in VALIDATION_SHARED_V13 or "_validation" in element_id


@pytest.mark.parametrize("version,expected_ids,same_as", [
    ("v10", EVERY_KIND_IDS_V9, "v9"),
    ("v11", EVERY_KIND_IDS_V13, "v13"),
    ("v12", EVERY_KIND_IDS_V13, "v13"),
])
def test_every_node_kind_compiles_and_verifies(pb, version, expected_ids, same_as):
    output = compile_room(every_kind_room(version))
    room, elements, ids = elements_of(pb, output)
    assert ids == SPEC_IDS + expected_ids + ["authentication_method"] + PARTICIPANT_IDS
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert output.commits == []
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()

    # Every node kind but the validated tables compiles as in the version
    # whose compiler it shares; v10 is v9 through and through.
    document = every_kind_room(version)
    reference = compile_room({same_as: document[version]})
    if version == "v10":
        assert output.data_room == reference.data_room
    else:
        _, reference_elements, reference_ids = elements_of(pb, reference)
        assert reference_ids == ids
        differing = [i for i in ids if elements[i] != reference_elements[i]]
        assert differing and all(is_validation(i) for i in differing)


@pytest.mark.parametrize("version", ["v11", "v12"])
def test_table_validation_of_v11_and_v12(pb, version):
    nodes = [table("t", "T", drop_invalid_rows=True), table("u", "U"),
             table("w", "W", drop_invalid_rows=False)]
    room = compile_room(static_room(version, configuration(nodes, [], force_spark=True)))
    _, elements, ids = elements_of(pb, room)
    # One environment and one script for the room, then each table's pipeline.
    def pipeline(prefix):
        return [prefix + s for s in ("_validation_args", "_validation_config",
                                     "_validation", "_validation_log",
                                     "_validation_report", "_validation_check")]
    assert ids[len(SPEC_IDS):] == ["t_leaf", *VALIDATION_SHARED_V13, *pipeline("t"), "u_leaf", *pipeline("u"),
                                   "w_leaf", *pipeline("w"), "authentication_method"]
    assert static_content(pb, elements[VALIDATION_ENV + "_env_requirements"]) == REQUIREMENTS[version]

    # The room's force-Spark switch and each table's own drop request.
    def args(table_id):
        return json.loads(static_content(pb, elements[table_id + "_validation_args"]))
    assert [args(t)["should_drop_invalid_rows"] for t in "tuw"] == [True, False, False]
    assert all(args(t)["force_spark_validation"] is True and args(t)["should_write_parquet"] is False
               for t in "tuw")

    # Static contents run on the validation node's static-content
    # specification ("static", protocol 6), containers on its Python one
    # ("python", protocol 4); the validation container reads the leaf.
    for element_id, spec_id, protocol in [("t_validation_config", "static", 6),
                                          ("t_validation_args", "static", 6),
                                          ("__validation_script", "static", 6),
                                          (VALIDATION_ENV + "_env_activation_script", "static", 6),
                                          ("t_validation", "python", 4),
                                          (VALIDATION_ENV + "_env_create", "python", 4)]:
        node = branch(elements[element_id])
        assert (node.attestation_specification_id, node.protocol.version) == (spec_id, protocol), element_id
    assert "t_leaf" in list(branch(elements["t_validation"]).dependencies)
    assert ["input_data", "t_leaf"] in [[mount.path, mount.dependency]
                                        for mount in container(pb, elements["t_validation"]).mount_points]


@pytest.mark.parametrize("version,table_options,message", [
    ("v10", {"python": "nope"}, "No python enclave specification found for 'nope'"),
    ("v11", {"python": "nope"}, "No python enclave specification found for 'nope'"),
    ("v12", {"python": "nope", "static": "gone"}, "No python enclave specification found for 'nope'"),
    ("v11", {"static": "gone"}, "No driver enclave specification found for 'gone'"),
    ("v12", {"static": "gone"}, "No driver enclave specification found for 'gone'"),
    # v9's compiler never looks the static-content specification up.
    ("v10", {"static": "gone"}, None),
    ("v10", {"drop_invalid_rows": True}, REFUSAL),
    ("v10", {"drop_invalid_rows": True, "python": "nope"}, REFUSAL),
    ("v10", {"drop_invalid_rows": False}, None),
    ("v11", {"drop_invalid_rows": True}, None),
    ("v12", {"drop_invalid_rows": True}, None),
])
def test_table_leaf_failures(version, table_options, message):
    config = configuration([table("t", "T", **table_options)], [])
    for document in (static_room(version, config), interactive_room(version, configuration([], []), [
            commit("c1", table("t", "T", **table_options))])):
        if message is None:
            compile_room(document)
        else:
            assert compile_error(compile_room, document) == ("Failed to compile: " + message,)


def force_spark_of(pb, version, elements, table_id):
    if version == "v10":
        return "--force-spark" in list(container(pb, elements[table_id + "_validation"]).command)
    return json.loads(static_content(pb, elements[table_id + "_validation_args"]))["force_spark_validation"]


@pytest.mark.parametrize("version", VERSIONS)
def test_force_spark_reaches_room_tables_only(pb, version):
    for flag, expected in ((None, False), (False, False), (True, True)):
        output = compile_room(interactive_room(version,
                                               configuration([table("t", "T")], [], force_spark=flag)))
        _, elements, _ = elements_of(pb, output)
        assert force_spark_of(pb, version, elements, "t") is expected
    # A commit's table never forces Spark, whatever its room says.
    added = m.compile_data_science_commit(text({version: commit("c1", table("u", "U"))}),
                                          output.commit_context)
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, added.commit)
    added_elements = {mod.Add.element.id: mod.Add.element for mod in compiled.modifications}
    assert force_spark_of(pb, version, added_elements, "u") is False


@pytest.mark.parametrize("version", ["v11", "v12"])
def test_commit_adds_the_shared_validation_nodes_again(pb, version):
    # A commit's elements start empty, so its table brings the room's
    # validation environment and scripts once more.
    room = compile_room(interactive_room(version,
                                         configuration([table("t", "T")], [participant("o@x", owner("t"))])))
    out = m.compile_data_science_commit(text({version: commit("c1", table("u", "U"), analysts=["o@x"])}),
                                        room.commit_context)
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, out.commit)
    kinds = [(mod.WhichOneof("modification"), getattr(mod, mod.WhichOneof("modification")).element.id)
             for mod in compiled.modifications]
    assert kinds == [("Add", i) for i in ["u_leaf", *VALIDATION_SHARED_V13, "u_validation_args",
                                          "u_validation_config", "u_validation", "u_validation_log",
                                          "u_validation_report", "u_validation_check"]] + [
        ("Change", "participant_o@x")]


@pytest.mark.parametrize("version", VERSIONS)
def test_failed_commit_leaves_the_context_as_it_was(pb, version):
    room = compile_room(interactive_room(version, configuration([raw_leaf("r", "R")], [participant("a@x")])))
    context = room.commit_context
    # Fails after its node and its specification were recorded and before
    # its analyst was granted anything.
    failing = commit("c1", post("z", "Z", "r"), analysts=["a@x", "new@x"], specs=[spec("extra", 11)])
    assert compile_error(m.compile_data_science_commit, text({version: failing}), context) == (
        "Failed to compile: Post computation nodes no longer supported",)
    # The node id is still free, the specification unknown, the pin the root.
    uses_extra = commit("c1", sql("z", "Z", "SELECT 1", [("r", "r")], spec_id="extra"), analysts=["a@x"])
    assert compile_error(m.compile_data_science_commit, text({version: uses_extra}), context) == (
        "Failed to compile: No enclave specification found for 'extra'",)
    first = m.compile_data_science_commit(text({version: commit("c1", sql("z", "Z", "SELECT 1", [("r", "r")]),
                                                                 analysts=["a@x"])}), context)
    again = m.compile_data_science_commit(text({version: commit("c1", sql("z", "Z", "SELECT 1", [("r", "r")]),
                                                                 analysts=["a@x"])}), context)
    assert first.commit == again.commit
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, first.commit)
    assert [getattr(mod, mod.WhichOneof("modification")).element.id for mod in compiled.modifications] == [
        "z", "participant_a@x"]
    # The context that compile returned is extended; the one passed in is not.
    second = commit("c2", sql("y", "Y", "SELECT 2", []), pin=next_pin(ROOM_ID_HEX, [first.commit]))
    m.compile_data_science_commit(text({version: second}), first.commit_context)
    assert compile_error(m.compile_data_science_commit, text({version: second}), context) == (
        "Failed to compile: History pin does not refer to an existing history",)


def upgrade_cases():
    config = configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                           [participant("a@x", owner("r"), analyst("q"))],
                           secret="c2VjcmV0", force_spark=True)
    config.update({"enableServersideWasmValidation": True, "enableTestDatasets": True,
                   "enablePostWorker": True,
                   "enableSafePythonWorkerStacktrace": True, "enableAllowEmptyFilesInValidation": True})
    return config


@pytest.mark.parametrize("version", ["v9", *VERSIONS])
def test_upgrade_to_v13_carries_every_field(version):
    config = upgrade_cases()
    static = static_room(version, config)
    upgraded = m.upgrade_data_science_data_room_to_latest(text(static))
    assert json.loads(upgraded) == static_room("v13", config)
    # Unchanged nodes compile to the same room under v13.
    assert compile_room(json.loads(upgraded)).data_room == compile_room(static).data_room

    first = compile_room(interactive_room(version, config, [commit("c1", sql("a", "A", "SELECT 2", []),
                                                                   analysts=["b@x"])]))
    commits = [commit("c1", sql("a", "A", "SELECT 2", []), analysts=["b@x"]),
               commit("c2", sql("b", "B", "SELECT 3", [("r", "r")]), analysts=["a@x"],
                      pin=next_pin(ROOM_ID_HEX, first.commits))]
    interactive = interactive_room(version, config, commits, automerge=True)
    upgraded = m.upgrade_data_science_data_room_to_latest(text(interactive))
    assert json.loads(upgraded) == interactive_room("v13", config, commits, automerge=True)
    before, after = compile_room(interactive), compile_room(json.loads(upgraded))
    assert (after.data_room, after.commits) == (before.data_room, before.commits)
    assert len(after.commits) == 2


@pytest.mark.parametrize("version", ["v11", "v12"])
def test_dependants_name_the_compiled_ids(pb, version):
    # Dependants of a table read its validation container and wait for its
    # check; a second "aws" listing of the exported node for raw exports;
    # mounts before the extra ids in SQLite containers.
    _, elements, _ = elements_of(pb, compile_room(every_kind_room(version)))
    expected = {
        "q": ["users_validation", "users_validation_check"],
        "lite_container": ["users_validation", "creds", "lite_configuration", "users_validation_check"],
        "py_container": ["py_main_script", "py_script_0", "users_validation", "users_validation_check", "q",
                         "py_main_script_wrapped", "env_env_create", "env_env_activation_script"],
        "rs_container": ["rs_main_script", "lite_container"],
        "syn_container": ["syn_configuration", "orders_validation", "orders_validation_check"],
        "mat_match_node": ["users_validation", "users_validation_check", "orders_validation",
                           "orders_validation_check", "mat_matching_config", "mat_script"],
        "mat_match_filter_node": ["mat_match_node", "mat_match_filter_script"],
        "s3sink": ["creds", "q"],
        "imp_aws": ["creds"],
        "exp_aws": ["creds", "q", "q"],
        "exp_gcs": ["py_container"],
        "exp_az": ["creds", "py_container"],
        "store": ["key", "py_container"],
    }
    assert {i: list(branch(elements[i]).dependencies) for i in expected} == expected
    assert elements["pre"].ComputeNode.Airlock.airlocked_dependency == "py_container"
    mounts = [(mount.path, mount.dependency)
              for mount in container(pb, elements["py_container"]).mount_points]
    assert mounts == [("script.py", "py_main_script"), ("code/util.py", "py_script_0"),
                      ("Users", "users_validation"),
                      ("Query", "q"), ("__main_script.py", "py_main_script_wrapped"),
                      ("custom_environment", "env_env_create"),
                      ("env_activation.sh", "env_env_activation_script")]
    assert list(container(pb, elements["py_container"]).command) == [
        "bash", "/input/env_activation.sh", "/input/script.py"]
