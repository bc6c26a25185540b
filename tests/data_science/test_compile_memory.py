"""Compiles whose output grows faster than their input, run under a memory
limit, and the participant states that commits against older histories see."""

import hashlib
import json
import subprocess
import sys

import pytest

import _tzr_py as m
from documents import (ROOM_ID_HEX, MANAGER, analyst, commit, configuration, empty_history_pin,
                       interactive_room, next_pin, owner, participant, raw_leaf, sql, strip_length, text)

ANALYST = "a@x"
NAMINGS = 1500  # about 10 KB of commit and 16 MB of output
# Held by the compile as values, the elements of such a commit take more than
# ten times their encoding; encoded as they are produced, about twice it.
DATA_LIMIT = 160 * 2**20

# Runs in a child whose data segment is limited: compiles the document given
# on standard input and prints, for each commit, its size prefix, the length
# of the bytes after it and their SHA-256.
CHILD = r"""
import hashlib, json, resource, sys
limit = int(sys.argv[1])
resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))
import _tzr_py as m
request = json.load(sys.stdin)
room = m.compile_data_science_data_room(request["room"])
if request["commit"] is not None:
    commits = [m.compile_data_science_commit(request["commit"], room.commit_context).commit]
else:
    commits = room.commits
out = []
for framed in commits:
    length, shift, pos = 0, 0, 0
    while True:
        byte = framed[pos]
        pos += 1
        length |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    out.append([length, len(framed) - pos, hashlib.sha256(memoryview(framed)[pos:]).hexdigest()])
print(json.dumps(out))
"""


def small_config():
    return configuration([raw_leaf("r", "R")], [participant(ANALYST, owner("r"))])


def repeated_analyst_commit(times):
    return commit("c1", sql("q", "Q", "SELECT 1", [("r", "r")]), analysts=[ANALYST] * times)


def expected_commit(pb, version, times):
    """The size and SHA-256 of the commit naming the analyst `times` times (after
    its size prefix), built with the protobuf runtime: the added elements and
    the first changed element come from the commit naming the analyst once,
    and each further naming changes the element again with one more pair of
    grants. Concatenated encodings of the same message type merge, so the
    commit is its header, then one modification at a time."""
    room = m.compile_data_science_data_room(text(interactive_room(version, small_config())))
    once = m.compile_data_science_commit(text({version: repeated_analyst_commit(1)}), room.commit_context)
    parsed, rest = pb.framed(pb.data_room.ConfigurationCommit, once.commit)
    assert rest == b""
    *added, changed = parsed.modifications
    assert changed.WhichOneof("modification") == "Change"
    grants = list(changed.Change.element.UserPermission.permissions[-2:])
    assert [g.WhichOneof("permission") for g in grants] == ["ExecuteComputePermission",
                                                            "RetrieveComputeResultPermission"]
    commit_type = pb.data_room.ConfigurationCommit
    digest, size = hashlib.sha256(), 0

    def feed(message):
        nonlocal size
        piece = message.SerializeToString()
        digest.update(piece)
        size += len(piece)

    feed(commit_type(id=parsed.id, name=parsed.name, data_room_id=parsed.data_room_id,
                     data_room_history_pin=parsed.data_room_history_pin))
    for modification in added:
        feed(commit_type(modifications=[modification]))
    growing = pb.data_room.ConfigurationModification()
    growing.CopyFrom(changed)
    for naming in range(times):
        if naming:
            growing.Change.element.UserPermission.permissions.extend(grants)
        feed(commit_type(modifications=[growing]))
    return size, digest.hexdigest()


@pytest.mark.parametrize("version", ["v0", "v1"])
@pytest.mark.parametrize("through", ["commit", "room"])
def test_commit_naming_one_analyst_many_times_compiles_within_a_memory_limit(pb, version, through):
    document = repeated_analyst_commit(NAMINGS)
    if through == "commit":
        request = {"room": text(interactive_room(version, small_config())),
                   "commit": text({version: document})}
    else:
        request = {"room": text(interactive_room(version, small_config(), [document])), "commit": None}
    run = subprocess.run([sys.executable, "-c", CHILD, str(DATA_LIMIT)], input=json.dumps(request),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-2000:]
    (prefix, length, digest), = json.loads(run.stdout)
    size, expected_digest = expected_commit(pb, version, NAMINGS)
    assert (prefix, length, digest) == (size, size, expected_digest)


def test_room_with_many_commits_compiles_within_a_memory_limit():
    # Every commit pins the empty history and sees the participants as they
    # were then, so each compiles as it would alone against the room.
    people = 1000
    config = configuration([raw_leaf(f"r{i}", f"R{i}") for i in range(people)],
                           [participant(f"u{i}@x", owner(f"r{i}")) for i in range(people)])
    commits = [commit(f"c{k}", sql(f"q{k}", "Q", "SELECT 1", [("r", f"r{k % people}")]),
                      analysts=[f"u{k % people}@x", f"u{7 * k % people}@x", f"new{k}@x"])
               for k in range(400)]
    request = {"room": text(interactive_room("v1", config, commits)), "commit": None}
    run = subprocess.run([sys.executable, "-c", CHILD, str(64 * 2**20)], input=json.dumps(request),
                         capture_output=True, text=True)
    assert run.returncode == 0, run.stderr[-2000:]
    context = m.compile_data_science_data_room(text(interactive_room("v1", config))).commit_context
    expected = []
    for document in commits:
        framed = m.compile_data_science_commit(text({"v1": document}), context).commit
        prefix_length = len(framed) - len(strip_length(framed))
        body = framed[prefix_length:]
        expected.append([len(body), len(body), hashlib.sha256(body).hexdigest()])
    assert json.loads(run.stdout) == expected


def grants_seen(pb, framed):
    """Per modification: its kind, its element's id and, for a participant,
    the nodes it may run and whether it may update the room's status."""
    parsed, _ = pb.framed(pb.data_room.ConfigurationCommit, framed)
    out = []
    for modification in parsed.modifications:
        kind = modification.WhichOneof("modification")
        element = getattr(modification, kind).element
        if not element.id.startswith("participant_"):
            out.append((kind, element.id))
            continue
        permissions = element.UserPermission.permissions
        runs = [p.ExecuteComputePermission.compute_node_id for p in permissions
                if p.WhichOneof("permission") == "ExecuteComputePermission"]
        manages = any(p.WhichOneof("permission") == "UpdateDataRoomStatusPermission" for p in permissions)
        out.append((kind, element.id, runs, manages))
    return out


def test_commits_see_participants_as_of_the_history_they_pin(pb):
    # dup@x is listed twice: grants go to its first entry, while a commit
    # against an older history sees its last one (the manager).
    config = configuration([raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                           [participant("owner@x", owner("r")), participant("viewer@x", analyst("q")),
                            participant("dup@x", analyst("q")), participant("dup@x", MANAGER)])
    new_node = lambda node_id: sql(node_id, node_id.upper(), "SELECT 2", [("r", "r")])  # noqa: E731
    P, A, C = "participant_", "Add", "Change"
    # (node, analysts, state pinned, what the commit's elements show)
    steps = [
        ("a", ["viewer@x", "dup@x"], 0,
         [(A, "a"), (C, P + "viewer@x", ["q", "a"], False), (C, P + "dup@x", ["q", "a"], False)]),
        ("b", ["viewer@x", "new@x"], 1,
         [(A, "b"), (A, P + "new@x", ["b"], False), (C, P + "viewer@x", ["q", "a", "b"], False)]),
        ("c", ["viewer@x", "new@x", "dup@x"], 1,
         [(A, "c"), (A, P + "new@x", ["c"], False), (C, P + "viewer@x", ["q", "a", "c"], False),
          (C, P + "dup@x", ["c"], True)]),
        ("d", ["viewer@x", "new@x"], 2,
         [(A, "d"), (C, P + "viewer@x", ["q", "a", "b", "d"], False), (C, P + "new@x", ["b", "d"], False)]),
        ("e", ["viewer@x", "new@x"], 0,
         [(A, "e"), (A, P + "new@x", ["e"], False), (C, P + "viewer@x", ["q", "e"], False)]),
        ("f", ["viewer@x", "new@x", "dup@x"], 5,
         [(A, "f"), (C, P + "viewer@x", ["q", "a", "b", "c", "d", "e", "f"], False),
          (C, P + "new@x", ["b", "c", "d", "e", "f"], False), (C, P + "dup@x", ["q", "a", "c", "f"], False)]),
    ]
    context = m.compile_data_science_data_room(text(interactive_room("v1", config))).commit_context
    pins, framed, documents = [empty_history_pin()], [], []
    for index, (node_id, analysts, state, seen) in enumerate(steps):
        document = commit(f"c{index}", new_node(node_id), analysts=analysts, pin=pins[state])
        out = m.compile_data_science_commit(text({"v1": document}), context)
        assert grants_seen(pb, out.commit) == seen, node_id
        context = out.commit_context
        documents.append(document)
        framed.append(out.commit)
        pins.append(next_pin(ROOM_ID_HEX, framed))
    whole = m.compile_data_science_data_room(text(interactive_room("v1", config, documents)))
    assert whole.commits == framed
