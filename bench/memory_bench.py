#!/usr/bin/env python3
"""Peak memory of compiles, against the size of what goes in and comes out.

Each case runs the installed module in a fresh interpreter that reads its
document from a file, compiles it, and reads every output attribute once (as
a caller does, keeping the results). The interpreter reports its peak
resident size (VmHWM); the same run without the compile call (interpreter, module,
document text and, for a commit, the small room that gives its context) is
the baseline. Reported per case:

    (peak - baseline) / (input bytes + output bytes)

where the output is the protobuf bytes plus the high-level JSON. Goal: at
most 3 for every case; the script exits 1 when a case is over it. The
first read of a bytes attribute hands out the result's own copy (later reads
copy it), so the outputs are held once; a room's result also keeps the
context for its next commit.

Cases: a v1 commit naming one analyst many times (28 KB and 42 KB of input;
its output grows with the square of its input), a static v1 room of 50,000
nodes, and an interactive v1 room of 10,000 nodes with 1,000 commits.

Also static v13 rooms of mixed kinds of 10,008 and 50,000 nodes (goal for
them: at most 2).

    python3 bench/memory_bench.py [--only NAME] [--before FOLDER]
"""
import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
from data_science_compile import nodes_and_participants, v13_room_of
from documents import (ROOM_ID_HEX, commit, configuration, empty_history_pin, interactive_room, owner,
                       participant, raw_leaf, sql, static_room, text)

GOAL = 3.0
# Short names make the most elements per byte of input: 28 KB of commit give
# about 110 MB of output.
ANALYST = "a@x"

# Runs in the child: argv = [mode, kind, document path, room path or ""].
CHILD = r"""
import sys
import _tzr_py as m
mode, kind, path, room_path = sys.argv[1:5]
document = open(path, encoding="utf-8").read()
outputs = []
if kind == "commit":
    context = m.compile_data_science_data_room(open(room_path, encoding="utf-8").read()).commit_context
    if mode == "run":
        out = m.compile_data_science_commit(document, context)
        outputs = [out.commit, out.high_level]
else:
    if mode == "run":
        out = m.compile_data_science_data_room(document)
        outputs = [out.data_room, *out.commits, out.high_level]
# The high-water mark of this process's own memory. (ru_maxrss would not do:
# Linux carries the forking parent's resident size over into it.)
peak_kb = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
print(sum(len(o) for o in outputs), peak_kb * 1024)
"""


def small_room():
    return configuration([raw_leaf("r", "R")], [participant(ANALYST, owner("r"))])


def repeated_analyst_commit(input_bytes: int) -> str:
    """A commit whose analyst list names one participant until the text has the given size."""
    new_node = sql("q", "Q", "SELECT 1", [("r", "r")])
    base = text({"v1": commit("c1", new_node, analysts=[])})
    entry = len(json.dumps(ANALYST)) + 2  # the name, a comma and a space
    times = max(1, (input_bytes - len(base)) // entry)
    return text({"v1": commit("c1", new_node, analysts=[ANALYST] * times)})


def room_with_commits(nodes: int, commits: int) -> str:
    config_nodes, participants = nodes_and_participants(nodes)
    config = configuration(config_nodes, participants, room_id="room-1")
    # Every commit is written against the empty history: stale, but each adds
    # a node of its own, so the room compiles. Each names three analysts, one
    # of them in every commit, whose element grows with the room's history.
    pin = empty_history_pin(ROOM_ID_HEX)
    documents = []
    for k in range(commits):
        node = sql(f"c{k}", f"Commit node {k}", "SELECT 1", [("t0", "t0")])
        documents.append(commit(f"commit{k}", node, pin=pin,
                                analysts=["user0@example.com", f"user{k % (nodes // 4)}@example.com",
                                          f"guest{k}@example.com"]))
    return text(interactive_room("v1", config, documents))


def cases(only):
    out = {
        "commit, one analyst named many times, 28 KB": ("commit", lambda: repeated_analyst_commit(28_000)),
        "commit, one analyst named many times, 42 KB": ("commit", lambda: repeated_analyst_commit(42_000)),
        "static room, 50,000 nodes": ("room", lambda: text(static_room("v1", configuration(
            *nodes_and_participants(50_000))))),
        "interactive room, 10,000 nodes and 1,000 commits": ("room",
                                                             lambda: room_with_commits(10_000, 1_000)),
        "static v13 room, 10,008 nodes": ("room", lambda: v13_room_of(10_008)),
        "static v13 room, 50,000 nodes": ("room", lambda: v13_room_of(50_000)),
    }
    return {name: case for name, case in out.items() if only is None or only in name}


def run_child(mode, kind, path, room_path, build=None):
    env = dict(os.environ, PYTHONPATH=build) if build else None
    result = subprocess.run([sys.executable, "-c", CHILD, mode, kind, path, room_path],
                            capture_output=True, text=True, env=env)
    if result.returncode != 0:
        raise RuntimeError(f"{mode} of {path} failed ({result.returncode}): {result.stderr.strip()[-2000:]}")
    output_bytes, peak = result.stdout.split()
    return int(output_bytes), int(peak)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--only", help="run only the cases whose name contains this text")
    parser.add_argument("--before", help="folder holding the shared object of a build to measure "
                                         "beside the installed one")
    args = parser.parse_args()
    builds = {"before": args.before, "after": None} if args.before else {"now": None}
    over = []
    with tempfile.TemporaryDirectory() as folder:
        room_path = pathlib.Path(folder) / "room.json"
        room_path.write_text(text(interactive_room("v1", small_room())), encoding="utf-8")
        for index, (name, (kind, make)) in enumerate(cases(args.only).items()):
            path = pathlib.Path(folder) / f"case{index}.json"
            path.write_text(make(), encoding="utf-8")
            input_bytes = path.stat().st_size
            print(f"{name}:", flush=True)
            for label, build in builds.items():
                _, baseline = run_child("baseline", kind, str(path), str(room_path), build)
                output_bytes, peak = run_child("run", kind, str(path), str(room_path), build)
                used = peak - baseline
                ratio = used / (input_bytes + output_bytes)
                verdict = "within goal" if ratio <= GOAL else "OVER GOAL"
                print(f"  {label}: input {input_bytes / 1e6:9.2f} MB  output {output_bytes / 1e6:9.2f} MB  "
                      f"peak above baseline {used / 1e6:9.2f} MB  ratio {ratio:5.2f}x "
                      f"(goal {GOAL:g}x, {verdict}); per MB of input {used / input_bytes:7.1f} MB",
                      flush=True)
                if ratio > GOAL and build is None:
                    over.append(name)
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
