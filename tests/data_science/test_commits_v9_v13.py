"""Commits of interactive v9 and v13 rooms: modifications, history pins, stale
pins and merge conflicts, analysts, verification. Both versions chain commits
alike; they differ only in how nodes compile."""

import hashlib

import pytest

import _tzr_py as m
from documents_v9 import (ROOM_ID_HEX, analyst, commit, configuration, empty_history_pin, interactive_room,
                          next_pin, owner, participant, raw_leaf, spec, sql, static_room, text)
from test_rooms_v0_v1 import BASIC

MERGE = ["GenerateMergeSignaturePermission", "MergeConfigurationCommitPermission"]


@pytest.fixture(params=["v9", "v10", "v11", "v12", "v13"])
def version(request):
    return request.param


def base_config():
    return configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                         [participant("owner@x", owner("r")), participant("viewer@x", analyst("q"))])


def new_sql(node_id):
    return sql(node_id, node_id.upper(), "SELECT 2", [("r", "r")])


def compile_commit(version, document, context):
    return m.compile_data_science_commit(text({version: document}), context)


def open_room(version, config=None):
    return m.compile_data_science_data_room(text(interactive_room(version, config or base_config())))


def modifications(pb, framed):
    compiled, rest = pb.framed(pb.data_room.ConfigurationCommit, framed)
    assert rest == b""
    return compiled, [(mod.WhichOneof("modification"), getattr(mod, mod.WhichOneof("modification")).element)
                      for mod in compiled.modifications]


def summary(mods):
    return [(kind, element.id) for kind, element in mods]


def grants(element):
    out = []
    for p in element.UserPermission.permissions:
        kind = p.WhichOneof("permission")
        value = getattr(p, kind)
        out.append((kind, getattr(value, "compute_node_id", None) or getattr(value, "leaf_node_id", None)))
    return out


def on(node_id):
    return [("ExecuteComputePermission", node_id), ("RetrieveComputeResultPermission", node_id)]


def basic(interactive=True):
    return [(name, None) for name in BASIC + (MERGE if interactive else [])]


def test_first_commits_chain_by_pins(pb, version):
    room = open_room(version)
    first = compile_commit(version, commit("c1", new_sql("a"), analysts=["viewer@x", "new@x"],
                                           specs=[spec("extra", 11)]), room.commit_context)
    compiled, mods = modifications(pb, first.commit)
    assert (compiled.id, compiled.name) == ("c1", "Commit c1")
    assert compiled.data_room_id == bytes.fromhex(ROOM_ID_HEX)
    # The first commit names the root pin: SHA-256 of the room id bytes.
    assert compiled.data_room_history_pin == hashlib.sha256(bytes.fromhex(ROOM_ID_HEX)).digest()
    # Added elements (specifications, the node, new analysts) before changed ones.
    assert summary(mods) == [("Add", "extra"), ("Add", "a"), ("Add", "participant_new@x"),
                             ("Change", "participant_viewer@x")]
    assert grants(mods[2][1]) == basic() + on("a")
    assert grants(mods[3][1]) == basic() + on("q") + on("a")

    # The next commit names the pin over the room id and the first commit's
    # encoding; hex digits of either case.
    pin = next_pin(ROOM_ID_HEX, [first.commit])
    second = compile_commit(version, commit("c2", new_sql("b"), analysts=["new@x"], pin=pin.upper()),
                            first.commit_context)
    compiled, mods = modifications(pb, second.commit)
    assert compiled.data_room_history_pin == bytes.fromhex(pin)
    assert summary(mods) == [("Add", "b"), ("Change", "participant_new@x")]
    assert grants(mods[1][1]) == basic() + on("a") + on("b")

    # The same chain written into the room compiles to the same commits.
    document = interactive_room(version, base_config(), [
        commit("c1", new_sql("a"), analysts=["viewer@x", "new@x"], specs=[spec("extra", 11)]),
        commit("c2", new_sql("b"), analysts=["new@x"], pin=pin)])
    whole = m.compile_data_science_data_room(text(document))
    assert whole.commits == [first.commit, second.commit]
    assert m.verify_data_room(whole.data_room, whole.commits, whole.high_level) == whole.high_level.decode()
    for commits in (whole.commits[::-1], whole.commits[:1]):
        with pytest.raises(OSError) as info:
            m.verify_data_room(whole.data_room, commits, whole.high_level)
        assert info.value.args[0].startswith("Failed to verify: Expected: ")

    assert m.verify_configuration_commit(second.commit, second.high_level, first.commit_context) == \
        second.high_level.decode()
    renamed = text({version: commit("c2", new_sql("b"), analysts=["new@x"], pin=pin)}).replace(
        "Commit c2", "Another name")
    with pytest.raises(OSError) as info:
        m.verify_configuration_commit(second.commit, renamed.encode(), first.commit_context)
    assert info.value.args[0].startswith("Failed to verify: Expected: ")
    assert " but got: " in info.value.args[0]


def test_pin_and_conflict_failures(version):
    room = open_room(version)
    first = compile_commit(version, commit("c1", new_sql("a")), room.commit_context)
    context = first.commit_context
    root = empty_history_pin()
    current = next_pin(ROOM_ID_HEX, [first.commit])
    cases = [
        (commit("c2", new_sql("a"), pin=root),
         "Merge conflict: Trying to add node that was added previously"),
        (commit("c2", new_sql("q"), pin=root),
         "Merge conflict: Trying to add node that was added previously"),
        (commit("c2", new_sql("q"), pin=current), "Node with id q already exists"),
        (commit("c2", new_sql("a"), pin=current), "Node with id a already exists"),
        (commit("c2", new_sql("z"), pin="00" * 32), "History pin does not refer to an existing history"),
        (commit("c2", new_sql("z"), pin=current[:-2]), "History pin does not refer to an existing history"),
        (commit("c2", new_sql("z"), pin=current + "00"), "History pin does not refer to an existing history"),
        (commit("c2", new_sql("z"), pin=root[:-1]), "Failed to decode history_pin: Odd number of digits"),
        (commit("c2", new_sql("z"), pin="zz"),
         "Failed to decode history_pin: Invalid character 'z' at position 0"),
        (commit("c2", new_sql("z"), pin="0g"),
         "Failed to decode history_pin: Invalid character 'g' at position 1"),
        # The room id is decoded before the pin, the pin checked before the node.
        (commit("c2", new_sql("z"), room_hex="abc", pin="zz"),
         "Failed to decode enclave_data_room_id: Odd number of digits"),
        (commit("c2", new_sql("a"), room_hex="x0", pin=root),
         "Failed to decode enclave_data_room_id: Invalid character 'x' at position 0"),
        (commit("c2", new_sql("a"), pin="11" * 32), "History pin does not refer to an existing history"),
        # The node compiles before the analysts' elements.
        (commit("c2", sql("z", "Z", "", [("t", "gone")]), pin=current), "No node found for 'gone'"),
    ]
    for document, message in cases:
        with pytest.raises(OSError) as info:
            compile_commit(version, document, context)
        assert info.value.args == ("Failed to compile: " + message,), document["historyPin"]
    # A failed compile leaves the caller's context usable.
    compile_commit(version, commit("c2", new_sql("z"), pin=current), context)


def test_stale_pins_see_participants_as_they_were(pb, version):
    room = open_room(version)
    first = compile_commit(version, commit("c1", new_sql("a"), analysts=["late@x", "viewer@x"]),
                           room.commit_context)
    root = empty_history_pin()
    # Written against the root: late@x was no participant then, viewer@x had q only.
    stale = compile_commit(version, commit("c2", new_sql("z"), analysts=["late@x", "viewer@x", "owner@x"],
                                           pin=root), first.commit_context)
    compiled, mods = modifications(pb, stale.commit)
    assert compiled.data_room_history_pin == bytes.fromhex(root)
    assert summary(mods) == [("Add", "z"), ("Add", "participant_late@x"), ("Change", "participant_viewer@x"),
                             ("Change", "participant_owner@x")]
    assert grants(mods[1][1]) == basic() + on("z")
    assert grants(mods[2][1]) == basic() + on("q") + on("z")
    assert grants(mods[3][1])[-2:] == on("z")
    assert ("LeafCrudPermission", "r") in grants(mods[3][1])

    # The context kept every grant: on the current pin late@x holds a, z and the new node.
    pin = next_pin(ROOM_ID_HEX, [first.commit, stale.commit])
    third = compile_commit(version,
                           commit("c3", new_sql("w"), analysts=["late@x"], pin=pin), stale.commit_context)
    _, mods = modifications(pb, third.commit)
    assert summary(mods) == [("Add", "w"), ("Change", "participant_late@x")]
    assert grants(mods[1][1]) == basic() + on("a") + on("z") + on("w")

    # A pin after the first commit is stale too once a second one exists: there
    # late@x is a participant holding a.
    after_first = next_pin(ROOM_ID_HEX, [first.commit])
    fourth = compile_commit(version, commit("c4", new_sql("v"), analysts=["late@x"], pin=after_first),
                            third.commit_context)
    _, mods = modifications(pb, fourth.commit)
    assert summary(mods) == [("Add", "v"), ("Change", "participant_late@x")]
    assert grants(mods[1][1]) == basic() + on("a") + on("v")


def test_analyst_named_twice(pb, version):
    room = open_room(version)
    out = compile_commit(version, commit("c1", new_sql("a"), analysts=["n@x", "n@x"]), room.commit_context)
    _, mods = modifications(pb, out.commit)
    assert summary(mods) == [("Add", "a"), ("Add", "participant_n@x"), ("Change", "participant_n@x")]
    assert grants(mods[1][1]) == basic() + on("a")
    assert grants(mods[2][1]) == basic() + on("a") + on("a")


def test_commit_on_a_static_room(pb, version):
    room = m.compile_data_science_data_room(text(static_room(version, base_config())))
    out = compile_commit(version, commit("c1", new_sql("a"), analysts=["viewer@x"]), room.commit_context)
    _, mods = modifications(pb, out.commit)
    assert grants(mods[1][1]) == basic(interactive=False) + on("q") + on("a")


def test_room_id_is_not_kept_by_the_context(pb, version):
    # Each commit's pins are computed from the room id it names.
    room = open_room(version)
    out = compile_commit(version, commit("c1", new_sql("a"), room_hex="aabb", pin=empty_history_pin("aabb")),
                         room.commit_context)
    compiled, _ = modifications(pb, out.commit)
    assert compiled.data_room_id == b"\xaa\xbb"
    pin = next_pin("aabb", [out.commit])
    compile_commit(version, commit("c2", new_sql("b"), room_hex="aabb", pin=pin), out.commit_context)
    # A recorded pin is found whatever room id the commit names; the root pin
    # is that of the id named.
    other = compile_commit(version, commit("c2", new_sql("b"), pin=pin), out.commit_context)
    compiled, _ = modifications(pb, other.commit)
    assert compiled.data_room_id == bytes.fromhex(ROOM_ID_HEX)
    assert compiled.data_room_history_pin == bytes.fromhex(pin)
    with pytest.raises(OSError, match="History pin does not refer to an existing history"):
        compile_commit(version, commit("c2", new_sql("b"), pin=empty_history_pin("aabb")), out.commit_context)
    compile_commit(version, commit("c2", new_sql("b"), room_hex="aabb", pin=empty_history_pin("aabb")),
                   out.commit_context)


def test_failing_commit_in_a_room(version):
    first = commit("c1", new_sql("a"))
    document = interactive_room(version, base_config(), [first, commit("c2", new_sql("q"), pin="00" * 32)])
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(text(document))
    assert info.value.args == ("Failed to compile: History pin does not refer to an existing history",)
    with pytest.raises(OSError) as info:
        m.verify_data_room(b"\x00", [], text(document).encode())
    assert info.value.args == ("Failed to verify: encoding to encoded type failed: "
                               "History pin does not refer to an existing history",)


def test_contexts_do_not_cross_versions():
    v9 = open_room("v9")
    v13 = open_room("v13")
    with pytest.raises(OSError) as info:
        compile_commit("v13", commit("c1", new_sql("a")), v9.commit_context)
    assert info.value.args == ("Failed to compile: Incompatible compile context",)
    with pytest.raises(OSError) as info:
        compile_commit("v9", commit("c1", new_sql("a")), v13.commit_context)
    assert info.value.args == ("Failed to compile: Incompatible compile context",)
    out = compile_commit("v13", commit("c1", new_sql("a")), v13.commit_context)
    with pytest.raises(OSError) as info:
        m.verify_configuration_commit(out.commit, out.high_level, v9.commit_context)
    assert info.value.args == ("Failed to verify: Incompatible commit version",)
