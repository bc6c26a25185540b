"""Commits of interactive v0/v1 rooms: modifications, history pins, contexts."""

import json

import pytest

import _tzr_py as m
from documents import (ROOM_ID_HEX, analyst, commit, configuration, empty_history_pin, interactive_room,
                       next_pin, owner, participant, raw_leaf, sql, static_room, text)


def base_config():
    return configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                         [participant("owner@x", owner("r")), participant("viewer@x", analyst("q"))])


def modifications(pb, framed):
    compiled, _ = pb.framed(pb.data_room.ConfigurationCommit, framed)
    return compiled, [(mod.WhichOneof("modification"), getattr(mod, mod.WhichOneof("modification")).element)
                      for mod in compiled.modifications]


def new_sql(node_id):
    return sql(node_id, node_id.upper(), "SELECT 2", [("r", "r")])


def compile_commit(version, document, context):
    return m.compile_data_science_commit(text({version: document}), context)


def test_v1_commit_chain_with_pins(pb):
    room = m.compile_data_science_data_room(text(interactive_room("v1", base_config())))
    first = compile_commit("v1",
                           commit("c1", new_sql("a"), analysts=["viewer@x", "new@x"]), room.commit_context)
    compiled, mods = modifications(pb, first.commit)
    assert compiled.id == "c1" and compiled.name == "Commit c1"
    assert compiled.data_room_id == bytes.fromhex(ROOM_ID_HEX)
    assert compiled.data_room_history_pin == bytes.fromhex(empty_history_pin())
    # Added elements first (the node, then new participants), then changed participants.
    assert [(kind, element.id) for kind, element in mods] == [
        ("Add", "a"), ("Add", "participant_new@x"), ("Change", "participant_viewer@x")]
    viewer = mods[2][1].UserPermission
    assert [p.WhichOneof("permission") for p in viewer.permissions][-4:] == [
        "ExecuteComputePermission", "RetrieveComputeResultPermission",
        "ExecuteComputePermission", "RetrieveComputeResultPermission"]
    assert viewer.permissions[-1].RetrieveComputeResultPermission.compute_node_id == "a"
    assert "MergeConfigurationCommitPermission" in [p.WhichOneof("permission") for p in viewer.permissions]

    # The next commit must name the pin over the room id and the first commit.
    pin = next_pin(ROOM_ID_HEX, [first.commit])
    second = compile_commit("v1", commit("c2", new_sql("b"), pin=pin.upper()), first.commit_context)
    compiled, _ = modifications(pb, second.commit)
    assert compiled.data_room_history_pin == bytes.fromhex(pin)

    # The whole room with both commits compiles to the same commits and verifies.
    document = interactive_room("v1", base_config(), [
        commit("c1", new_sql("a"), analysts=["viewer@x", "new@x"]), commit("c2", new_sql("b"), pin=pin)])
    whole = m.compile_data_science_data_room(text(document))
    assert whole.commits == [first.commit, second.commit]
    assert m.verify_data_room(whole.data_room, whole.commits, whole.high_level) == whole.high_level.decode()
    with pytest.raises(OSError, match=r"^Failed to verify: Expected: "):
        m.verify_data_room(whole.data_room, whole.commits[::-1], whole.high_level)
    with pytest.raises(OSError, match=r"^Failed to verify: Expected: "):
        m.verify_data_room(whole.data_room, whole.commits[:1], whole.high_level)
    assert m.verify_configuration_commit(second.commit, second.high_level, first.commit_context) == \
        second.high_level.decode()


def test_v1_stale_pins_and_conflicts(pb):
    room = m.compile_data_science_data_room(text(interactive_room("v1", base_config())))
    first = compile_commit("v1", commit("c1", new_sql("a"), analysts=["late@x"]), room.commit_context)
    context = first.commit_context
    stale = empty_history_pin()
    cases = [
        (commit("c2", new_sql("a")), "Merge conflict: Trying to add node that was added previously"),
        (commit("c2", new_sql("q"), pin=next_pin(ROOM_ID_HEX, [first.commit])),
         "Node with id q already exists"),
        (commit("c2", new_sql("z"), pin="00" * 32), "History pin does not refer to an existing history"),
        (commit("c2", new_sql("z"), pin=stale[:-2]), "History pin does not refer to an existing history"),
        (commit("c2", new_sql("z"), room_hex="abc", pin=stale),
         "Failed to decode enclave_data_room_id: Odd number of digits"),
        (commit("c2", new_sql("z"), pin="zz"),
         "Failed to decode history_pin: Invalid character 'z' at position 0"),
    ]
    for document, message in cases:
        with pytest.raises(OSError) as info:
            compile_commit("v1", document, context)
        assert info.value.args == ("Failed to compile: " + message,)

    # A stale pin with a new node compiles; an analyst who joined after the pin
    # is added with the new grant alone, while the context keeps all grants.
    stale_commit = compile_commit("v1",
                                  commit("c2", new_sql("z"),
                                         analysts=["late@x", "owner@x"], pin=stale), context)
    _, mods = modifications(pb, stale_commit.commit)
    assert [(kind, element.id) for kind, element in mods] == [
        ("Add", "z"), ("Add", "participant_late@x"), ("Change", "participant_owner@x")]
    late = [p.WhichOneof("permission") for p in mods[1][1].UserPermission.permissions]
    assert late.count("ExecuteComputePermission") == 1
    owner_grants = mods[2][1].UserPermission.permissions
    assert owner_grants[-1].RetrieveComputeResultPermission.compute_node_id == "z"
    assert any(p.WhichOneof("permission") == "LeafCrudPermission" for p in owner_grants)


def test_v0_commits_trust_their_context(pb):
    room = m.compile_data_science_data_room(text(interactive_room("v0", base_config())))
    # Any even-length hex is accepted; a node id already in the room is replaced.
    out = compile_commit("v0", commit("c1", new_sql("q"), analysts=["owner@x"], pin="", room_hex="AB"),
                         room.commit_context)
    compiled, mods = modifications(pb, out.commit)
    assert compiled.data_room_id == b"\xab" and compiled.data_room_history_pin == b""
    assert [(kind, element.id) for kind, element in mods] == [("Add", "q"), ("Change", "participant_owner@x")]
    for room_hex, pin, message in [
        ("abc", "zz", "failed to decode enclave_data_room_id: OddLength"),
        ("ab", "0g", "failed to decode history pin: InvalidHexCharacter { c: 'g', index: 1 }"),
        ("ab", "0gz", "failed to decode history pin: OddLength"),
    ]:
        with pytest.raises(OSError) as info:
            compile_commit("v0", commit("c2", new_sql("n"), pin=pin, room_hex=room_hex), room.commit_context)
        assert info.value.args == ("Failed to compile: " + message,)


def test_same_new_analyst_twice_in_v0(pb):
    room = m.compile_data_science_data_room(text(interactive_room("v0", base_config())))
    out = compile_commit("v0", commit("c1", new_sql("a"), analysts=["n@x", "n@x"]), room.commit_context)
    _, mods = modifications(pb, out.commit)
    assert [(kind, element.id) for kind, element in mods] == [
        ("Add", "a"), ("Add", "participant_n@x"), ("Change", "participant_n@x")]
    names = [p.WhichOneof("permission") for p in mods[2][1].UserPermission.permissions]
    assert names.count("ExecuteComputePermission") == 2


def test_contexts_are_copies():
    room = m.compile_data_science_data_room(text(interactive_room("v1", base_config())))
    context_a, context_b = room.commit_context, room.commit_context
    assert context_a is not context_b
    document = commit("c1", new_sql("a"))
    first = compile_commit("v1", document, context_a)
    # Neither the given context nor a second read of the attribute saw the commit.
    assert compile_commit("v1", document, context_a).commit == first.commit
    assert compile_commit("v1", document, context_b).commit == first.commit
    with pytest.raises(OSError, match="Merge conflict"):
        compile_commit("v1", document, first.commit_context)
    assert first.commit is not first.commit and first.commit == first.commit
    assert room.commits is not room.commits


# A statement of 1.5 MB makes every output past the size from which a first
# read gives the output's memory back while it copies it.
@pytest.mark.parametrize("padding", [0, 1_500_000])
def test_bytes_attributes_read_as_new_equal_objects(padding):
    statement = "SELECT 1 --" + "x" * padding
    config = configuration([raw_leaf("r", "R"), sql("q", "Q", statement, [("r", "r")])],
                           [participant("owner@x", owner("r")), participant("viewer@x", analyst("q"))])
    document = text(interactive_room("v1", config))
    room = m.compile_data_science_data_room(document)
    rooms = [room.data_room, room.data_room, room.data_room]
    high_levels = [room.high_level, room.high_level]
    context = room.commit_context
    del room  # what was read outlives the instance
    for reads in (rooms, high_levels):
        assert len(reads[0]) > padding
        assert len({id(read) for read in reads}) == len(reads)
        assert all(read == reads[0] for read in reads)
    assert m.verify_data_room(rooms[1], [], high_levels[1]) == high_levels[0].decode()
    # The attributes read in the other order give the same bytes.
    again = m.compile_data_science_data_room(document)
    assert again.high_level == high_levels[0] and again.data_room == rooms[2]

    out = compile_commit("v1", commit("c1", sql("a", "A", statement, [("r", "r")])), context)
    commits = [out.commit, out.commit]
    commit_high_levels = [out.high_level, out.high_level]
    del out
    for reads in (commits, commit_high_levels):
        assert len(reads[0]) > padding
        assert reads[0] is not reads[1] and reads[0] == reads[1]
    assert m.verify_configuration_commit(commits[1], commit_high_levels[0], context) == \
        commit_high_levels[1].decode()


def test_version_mismatches():
    v0_room = m.compile_data_science_data_room(text(interactive_room("v0", base_config())))
    v1_room = m.compile_data_science_data_room(text(interactive_room("v1", base_config())))
    with pytest.raises(OSError) as info:
        compile_commit("v0", commit("c1", new_sql("a")), v1_room.commit_context)
    assert info.value.args == ("Failed to compile: Incompatible compile context",)
    out = compile_commit("v1", commit("c1", new_sql("a")), v1_room.commit_context)
    with pytest.raises(OSError) as info:
        m.verify_configuration_commit(out.commit, out.high_level, v0_room.commit_context)
    assert info.value.args == ("Failed to verify: Incompatible commit version",)
    # A broken low-level commit is reported before the version check.
    with pytest.raises(OSError, match=r"^Failed to verify: failed to decode ConfigurationCommit: "):
        m.verify_configuration_commit(out.commit[:-1], out.high_level, v0_room.commit_context)
    with pytest.raises(OSError, match=r"^Failed to verify: Failed to decode input header: Error\("):
        m.verify_configuration_commit(out.commit, b"[]", v1_room.commit_context)
    changed = json.loads(out.high_level)
    changed["v1"]["name"] = "Renamed"
    expected = r'^Failed to verify: Expected: ConfigurationCommit \{ id: "c1", name: "Commit c1"'
    with pytest.raises(OSError, match=expected):
        m.verify_configuration_commit(out.commit, json.dumps(changed).encode(), v1_room.commit_context)


def test_static_room_context_compiles_commits_without_merge_grants(pb):
    room = m.compile_data_science_data_room(text(static_room("v1", base_config())))
    out = compile_commit("v1", commit("c1", new_sql("a"), analysts=["n@x"]), room.commit_context)
    _, mods = modifications(pb, out.commit)
    names = [p.WhichOneof("permission") for p in mods[1][1].UserPermission.permissions]
    assert "MergeConfigurationCommitPermission" not in names


def test_failing_commit_fails_the_room():
    # Both commits were written against the empty history: the second is stale,
    # which is fine for a new node and a merge conflict for the same node.
    fine = interactive_room("v1", base_config(), [commit("c1", new_sql("a")), commit("c2", new_sql("b"))])
    assert len(m.compile_data_science_data_room(text(fine)).commits) == 2
    clash = interactive_room("v1", base_config(), [commit("c1", new_sql("a")), commit("c2", new_sql("a"))])
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(text(clash))
    assert info.value.args == (
        "Failed to compile: Merge conflict: Trying to add node that was added previously",)
