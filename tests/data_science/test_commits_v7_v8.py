"""Commits of interactive v7 and v8 rooms. They chain, conflict and grant as
the commits of every version with history pins do: the checks written for
v9 and v13 run here over v7 and v8 (the `version` fixture below), and the
rest covers what the V6 node model and v8's force-Spark switch change."""

import pytest

import _tzr_py as m
from documents import commit, owner, participant, text
from documents_v6 import interactive_room, raw_leaf, scripting, sql, table
from documents_v9 import configuration
# Collected here with this module's `version`.
from test_commits_v9_v13 import (basic, grants, modifications, on, summary,  # noqa: F401
                                 test_analyst_named_twice, test_commit_on_a_static_room,
                                 test_failing_commit_in_a_room, test_first_commits_chain_by_pins,
                                 test_pin_and_conflict_failures, test_room_id_is_not_kept_by_the_context,
                                 test_stale_pins_see_participants_as_they_were)
from test_rooms_v0_v1 import container


@pytest.fixture(params=["v7", "v8"])
def version(request):
    return request.param


def test_commits_add_every_v6_kind_and_grant_its_analysts(pb, version):
    config = configuration([table("t", "T"), raw_leaf("r", "R")], [participant("o@x", owner("t"))])
    room = m.compile_data_science_data_room(text(interactive_room(version, config)))
    out = m.compile_data_science_commit(
        text({version: commit("c1", scripting("py", "Py", ["t"], version="v7"), analysts=["o@x", "a@x"])}),
        room.commit_context)
    _, mods = modifications(pb, out.commit)
    assert summary(mods) == [("Add", "py_main_script"),
                             ("Add", "py_main_script_wrapped"), ("Add", "py_container"),
                             ("Add", "participant_a@x"), ("Change", "participant_o@x")]
    assert list(mods[2][1].ComputeNode.Branch.dependencies) == [
        "py_main_script", "t_validation", "t_validation_check", "py_main_script_wrapped"]
    assert grants(mods[3][1]) == basic() + on("py_container")
    # The owner's element is built again whole: its table grants come last.
    assert grants(mods[4][1]) == basic() + [("LeafCrudPermission", "t_leaf")] + on("t_validation") + \
        on("py_container") + [("RetrieveComputeResultPermission", "t_validation_check"),
                              ("ExecuteComputePermission", "t_validation_check"),
                              ("RetrieveComputeResultPermission", "t_validation_report"),
                              ("ExecuteComputePermission", "t_validation_report")]
    assert m.verify_configuration_commit(out.commit, out.high_level,
                                         room.commit_context) == out.high_level.decode()


def test_commit_tables_never_force_spark(pb):
    config = configuration([table("t", "T")], [], force_spark=True)
    room = m.compile_data_science_data_room(text(interactive_room("v8", config)))
    added = m.compile_data_science_commit(text({"v8": commit("c1", table("u", "U"))}), room.commit_context)
    _, mods = modifications(pb, added.commit)
    elements = {element.id: element for _, element in mods}
    assert "--force-spark" not in list(container(pb, elements["u_validation"]).command)
    # The room's own table does get the switch.
    initial, _ = pb.framed(pb.data_room.DataRoom, room.data_room)
    own = {e.id: e for e in initial.initial_configuration.elements}
    assert list(container(pb, own["t_validation"]).command)[-1] == "--force-spark"
    # The commit's table compiles as the same table of a v8 room without the switch.
    plain = m.compile_data_science_data_room(text(interactive_room("v8",
                                                                   configuration([table("u", "U")], []))))
    plain_room, _ = pb.framed(pb.data_room.DataRoom, plain.data_room)
    plain_elements = {e.id: e for e in plain_room.initial_configuration.elements}
    for element_id in ("u_validation", "u_validation_config", "u_validation_report"):
        assert elements[element_id] == plain_elements[element_id]


def test_contexts_do_not_cross_versions():
    rooms = {v: m.compile_data_science_data_room(
                 text(interactive_room(v, configuration([raw_leaf("r", "R")], []))))
             for v in ("v7", "v8", "v9")}
    new = commit("c1", sql("q", "Q", "SELECT 1", [("r", "r")]), analysts=["x@x"])
    for version, other in (("v7", "v8"), ("v8", "v7"), ("v8", "v9"), ("v9", "v8")):
        with pytest.raises(OSError) as info:
            m.compile_data_science_commit(text({version: new}), rooms[other].commit_context)
        assert info.value.args == ("Failed to compile: Incompatible compile context",)
    out = m.compile_data_science_commit(text({"v7": new}), rooms["v7"].commit_context)
    with pytest.raises(OSError) as info:
        m.verify_configuration_commit(out.commit, out.high_level, rooms["v8"].commit_context)
    assert info.value.args == ("Failed to verify: Incompatible commit version",)
    # The same commit compiles alike in v7 and v8 when no table is involved.
    assert m.compile_data_science_commit(text({"v8": new}), rooms["v8"].commit_context).commit == out.commit
