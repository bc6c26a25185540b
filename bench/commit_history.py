#!/usr/bin/env python3
"""Compile time against the length of a room's commit history.

An interactive v1 room of 400 nodes (four per participant) with 1 to 4,000
commits. Each commit adds a query of the first table and names two analysts:
a participant of the room (each of the room's participants in turn) and a new
guest. (A participant named by every commit would make each commit's output,
which lists all of that participant's grants, grow with the history.)
Commits are written against the history before them (their pin is the
latest), except every 25th, which is written two commits back (a stale pin,
as when two authors commit at once).

Two measures, CPU time, sides timed in alternation (see cpu_time.py):
- compiling the whole room, against json.loads of the same text; the time
  per commit is (room with N commits - room without commits) / N. Goal: flat
  from 10 to 4,000 commits (within 1.5x), and the ratio at 1,000 commits
  within 1.2x of that at 10;
- compile_data_science_commit of one more commit against the context of a
  room with 1, 100, 1,000 and 4,000 commits. Goal: flat (within 1.5x).

A commit's output lists every grant of each analyst it names, so the outputs
grow slowly with the history (each room participant is named once in 100
commits); the bench prints their size beside the times.

    python3 bench/commit_history.py [--before PATH.so] [--rounds N] [--max N]

--before measures a second build (its shared object) beside the installed one.
"""
import argparse
import hashlib
import json
import sys

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
from cpu_time import alternate, load_build
from data_science_compile import nodes_and_participants
from documents import ROOM_ID_HEX, commit, configuration, interactive_room, sql, strip_length, text

NODES = 400
STALE_EVERY = 25


def commit_document(k: int, pin: str) -> dict:
    node = sql(f"c{k}", f"Commit node {k}", "SELECT id FROM t0", [("t0", "t0")])
    analysts = [f"user{k % (NODES // 4)}@example.com", f"guest{k}@example.com"]
    return commit(f"commit{k}", node, pin=pin, analysts=analysts)


def history(m, count: int):
    """The room's configuration and `count` commits with their pins, and the
    compile context after each prefix is not kept (rooms are rebuilt)."""
    config = configuration(*nodes_and_participants(NODES), room_id="room-1")
    context = m.compile_data_science_data_room(text(interactive_room("v1", config))).commit_context
    running = hashlib.sha256(bytes.fromhex(ROOM_ID_HEX))
    pins = [running.hexdigest()]
    commits = []
    for k in range(count):
        pin = pins[-3] if k % STALE_EVERY == STALE_EVERY - 1 and len(pins) >= 3 else pins[-1]
        document = commit_document(k, pin)
        out = m.compile_data_science_commit(text({"v1": document}), context)
        context = out.commit_context
        running.update(hashlib.sha256(strip_length(out.commit)).digest())
        pins.append(running.hexdigest())
        commits.append(document)
    return config, commits, pins


def room_text(config, commits) -> str:
    return text(interactive_room("v1", config, commits))


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--max", type=int, default=4000, help="longest history measured")
    args = parser.parse_args()
    builds = {"after": _tzr_py} if args.before else {"now": _tzr_py}
    if args.before:
        builds = {"before": load_build(args.before), **builds}

    counts = [n for n in (1, 10, 100, 1000, 2000, 4000) if n <= args.max]
    config, commits, pins = history(_tzr_py, max(counts) + 1)
    empty = room_text(config, [])

    print(f"interactive v1 room of {NODES} nodes; CPU time, best of {args.rounds} alternated rounds")
    print("compile of the whole room:")
    for count in counts:
        document = room_text(config, commits[:count])
        for m in builds.values():
            assert m.compile_data_science_data_room(document).commits  # it compiles
        sides = {name: (lambda m=m: m.compile_data_science_data_room(document)) for name, m in builds.items()}
        sides["json.loads"] = lambda: json.loads(document)
        # The room without commits in the same rounds: the difference is
        # what the commits cost.
        sides.update({f"{name} empty": (lambda m=m: m.compile_data_science_data_room(empty))
                      for name, m in builds.items()})
        best = alternate(sides, rounds=args.rounds, target=0.05 if count < 1000 else 0.2)
        output = builds[list(builds)[-1]].compile_data_science_data_room(document)
        per_commit_out = (sum(map(len, output.commits)) / count) / 1e3
        row = [f"  {count:5d} commits, {len(document) / 1e6:6.2f} MB,"
               f" {per_commit_out:5.2f} KB out per commit:"]
        for name in builds:
            per_commit = (best[name] - best[f"{name} empty"]) / count
            row.append(f"{name} {best[name] * 1e3:9.2f} ms = {best[name] / best['json.loads']:6.2f}x"
                       f" json.loads, {per_commit * 1e6:7.1f} us per commit;")
        print(" ".join(row), flush=True)

    print("compile_data_science_commit of one more commit against the context of a room with N commits:")
    for count in [n for n in (1, 100, 1000, 4000) if n <= max(counts)]:
        document = room_text(config, commits[:count])
        next_commit = text({"v1": commit_document(count, pins[count])})
        contexts = {name: m.compile_data_science_data_room(document).commit_context
                    for name, m in builds.items()}
        sides = {name: (lambda m=m, c=contexts[name]: m.compile_data_science_commit(next_commit, c))
                 for name, m in builds.items()}
        sides["json.loads"] = lambda: json.loads(next_commit)
        best = alternate(sides, rounds=args.rounds)
        size = len(_tzr_py.compile_data_science_commit(next_commit, contexts[list(builds)[-1]]).commit)
        print(f"  {count:5d} commits, output {size} B: " + " ".join(
            f"{name} {best[name] * 1e6:8.1f} us"
            f" ({best[name] / best['json.loads']:6.1f}x json.loads of the commit);"
            for name in builds), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
