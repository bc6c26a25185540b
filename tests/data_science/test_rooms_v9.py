"""Data science rooms of version v9: compiled as v13 rooms are, except for the
node compiler (the older validation pipeline, force-Spark as a runner flag,
no dropping of invalid rows); upgraded to v13 unchanged."""

import json

import pytest

import _tzr_py as m
from documents_v9 import (EVERY_KIND_IDS_V9, SPEC_IDS, analyst, commit, configuration, every_kind_nodes,
                          every_kind_participants, interactive_room, next_pin, owner,
                          participant, raw_leaf, sql,
                          static_room, table, text)
from test_rooms_v0_v1 import container, elements_of


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def test_every_node_kind_compiles_and_verifies(pb):
    document = static_room("v9", configuration(every_kind_nodes(drop_invalid_rows=False),
                                               every_kind_participants()))
    output = compile_room(document)
    _, elements, ids = elements_of(pb, output)
    assert ids == SPEC_IDS + EVERY_KIND_IDS_V9 + [
        "authentication_method", "participant_owner@x", "participant_analyst@x", "participant_manager@x"]
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()
    # The participants' grants are those of v13: one builder serves both.
    v13 = compile_room(static_room("v13", configuration(every_kind_nodes(drop_invalid_rows=False),
                                                        every_kind_participants())))
    _, v13_elements, _ = elements_of(pb, v13)
    for user in ("owner@x", "analyst@x", "manager@x"):
        assert elements["participant_" + user] == v13_elements["participant_" + user]


def validation_command(pb, output, table_id):
    _, elements, _ = elements_of(pb, output)
    return list(container(pb, elements[table_id + "_validation"]).command)


def test_force_spark_reaches_room_tables_only(pb):
    def room(force_spark, commits=()):
        return interactive_room("v9", configuration([table("t", "T"), raw_leaf("r", "R")], [],
                                                    force_spark=force_spark), commits)

    assert "--force-spark" not in validation_command(pb, compile_room(room(None)), "t")
    assert "--force-spark" not in validation_command(pb, compile_room(room(False)), "t")
    forced = compile_room(room(True))
    assert "--force-spark" in validation_command(pb, forced, "t")

    # A commit's table never forces Spark, whatever the room says.
    added = m.compile_data_science_commit(text({"v9": commit("c1", table("u", "U"))}), forced.commit_context)
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, added.commit)
    elements = {mod.Add.element.id: mod.Add.element for mod in compiled.modifications}
    assert "u_validation" in elements
    assert "--force-spark" not in list(container(pb, elements["u_validation"]).command)


def test_dropping_invalid_rows_is_refused():
    message = ("Failed to compile: Validation for table node within a V9 DCR"
               " does not support dropping invalid rows")
    with pytest.raises(OSError) as info:
        compile_room(static_room("v9", configuration([table("t", "T", drop_invalid_rows=True)], [])))
    assert info.value.args == (message,)
    for allowed in (False, None):
        compile_room(static_room("v9", configuration([table("t", "T", drop_invalid_rows=allowed)], [])))
    room = compile_room(interactive_room("v9", configuration([], [])))
    with pytest.raises(OSError) as info:
        m.compile_data_science_commit(text({"v9": commit("c1", table("t", "T", drop_invalid_rows=True))}),
                                      room.commit_context)
    assert info.value.args == (message,)


def test_same_room_as_v13_where_nodes_compile_alike(pb):
    config = configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                           [participant("a@x", owner("r"), analyst("q")), participant("b@x", analyst("q"))],
                           enable_development=True)
    first = commit("c1", sql("n", "N", "SELECT 2", [("r", "r")]), analysts=["b@x", "c@x"])
    v9 = compile_room(interactive_room("v9", config, [first]))
    v13 = compile_room(interactive_room("v13", config, [first]))
    assert v9.data_room == v13.data_room
    assert v9.commits == v13.commits
    pin = next_pin("c0ffee00", v9.commits)
    second = {"v9": commit("c2", sql("o", "O", "SELECT 3", []), pin=pin)}
    out = m.compile_data_science_commit(text(second), v9.commit_context)
    assert m.verify_configuration_commit(out.commit, out.high_level,
                                         v9.commit_context) == out.high_level.decode()


def test_upgrade_reaches_v13_unchanged():
    config = configuration([raw_leaf("r", "R")], [participant("a@x", owner("r"))], force_spark=True)
    upgraded = m.upgrade_data_science_data_room_to_latest(text(static_room("v9", config)))
    assert json.loads(upgraded) == static_room("v13", config)


def test_v13_is_the_latest():
    config = configuration([raw_leaf("r", "R")], [participant("a@x", owner("r"))])
    document = {"v13": {"interactive": {"commits": [], "enableAutomergeFeature": True,
                                        "initialConfiguration": config, "comment": 1}}}
    upgraded = m.upgrade_data_science_data_room_to_latest(json.dumps(document, indent=1))
    assert upgraded == compile_room(document).high_level.decode()
    assert json.loads(upgraded) == {"v13": {"interactive": {
        "initialConfiguration": {**config, "enableForceSparkValidation": False}, "commits": [],
        "enableAutomergeFeature": True}}}
