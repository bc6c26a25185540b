"""Compiling data science rooms of 500 nodes against CPython's json.loads of
the same input text, measured in one run (CPU time, best of alternated rounds): a
v1 room of 500 nodes, and static v13 rooms (the latest version) of mixed node
kinds from 96 to 50,000 nodes.

    python3 bench/data_science_compile.py [--before PATH.so] [--sizes 96,1008] [--read]

Any node count is a valid room: the last group of kinds is cut to fit, and its
participant names only the nodes that were kept."""

import argparse
import json

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
import documents_v9 as v9
from cpu_time import alternate, load_build
from documents import (analyst, configuration, interactive_room, owner, participant, raw_leaf, scripting, sql,
                       table_leaf, text)


def nodes_and_participants(count: int):
    """`count` nodes, four per participant: a validated table, a raw leaf, a
    query of the table and a script over both; the participant owns the table
    and runs the script."""
    nodes, participants = [], []
    for i in range(count // 4):
        nodes.append(table_leaf(f"t{i}", f"Table {i}", [("id", "integer", False), ("email", "string", True),
                                                        ("score", "float", True)]))
        nodes.append(raw_leaf(f"r{i}", f"Raw {i}"))
        nodes.append(sql(f"q{i}", f"Query {i}", f"SELECT id, email FROM t{i} WHERE score > 0.5",
                         [(f"t{i}", f"t{i}")]))
        nodes.append(scripting(f"s{i}", f"Script {i}", [f"q{i}", f"r{i}"]))
        participants.append(participant(f"user{i}@example.com", owner(f"t{i}"), analyst(f"s{i}")))
    return nodes, participants


def room_of(size: int) -> str:
    return text(interactive_room("v1", configuration(*nodes_and_participants(size))))


def v13_nodes_and_participants(count: int):
    """`count` nodes of a v13 room in groups of twelve kinds: a validated
    table, a raw leaf, an SQL and an SQLite query of the table, a Python
    environment and a Python script in it, an R script, synthetic data, a
    matching of two tables, a preview, an S3 import and a GCS export; the
    group's participant owns the data and runs the computations."""
    nodes, participants = [], []
    group = 0
    while len(nodes) < count:
        i = group
        kinds = [
            v9.table(f"t{i}", f"Table {i}"),
            raw_leaf(f"r{i}", f"Raw {i}"),
            sql(f"q{i}", f"Query {i}", f"SELECT id, email FROM t{i}", [(f"t{i}", f"t{i}")]),
            v9.sqlite(f"l{i}", f"Lite {i}", [(f"t{i}", f"t{i}"), ("raw", f"r{i}")]),
            v9.environment(f"e{i}", f"Env {i}"),
            v9.python_script(f"p{i}", f"Python {i}", [f"q{i}", f"r{i}"], environment=f"e{i}"),
            v9.r_script(f"s{i}", f"R {i}", [f"l{i}"]),
            v9.synthetic(f"y{i}", f"Synth {i}", f"t{i}"),
            v9.matching(f"m{i}", f"Match {i}", [f"t{i}", f"t{max(i - 1, 0)}"]),
            v9.preview(f"v{i}", f"Preview {i}", f"p{i}"),
            v9.import_connector(f"i{i}", f"Import {i}", v9.AWS, f"r{i}"),
            v9.export_connector(f"x{i}", f"Export {i}", v9.GCS, {"user": f"r{i}"},
                                f"p{i}", {"zipAllFiles": []}),
        ]
        kept = kinds[:count - len(nodes)]
        nodes.extend(kept)
        # A cut group lacks its last kinds: grant only what it has.
        ids = {node["id"] for node in kept}
        grants = [owner(f"t{i}"), owner(f"r{i}"), analyst(f"q{i}"), analyst(f"p{i}")]
        participants.append(participant(f"user{i}@example.com",
                                        *(g for g in grants if next(iter(g.values()))["nodeId"] in ids)))
        group += 1
    return nodes, participants


def v13_room_of(size: int) -> str:
    return text(v9.static_room("v13", v9.configuration(*v13_nodes_and_participants(size))))


def compile_and_read(m, document: str):
    """A compile whose bytes attributes are then read once, as a caller does."""
    out = m.compile_data_science_data_room(document)
    return out.data_room, out.high_level


def measure(builds: dict, label: str, document: str, nodes: int, goal: float, rounds: int,
            read: bool = False) -> None:
    # CPU time, the sides timed in alternation (see cpu_time.py).
    if read:
        label += " (data_room and high_level read once)"
        sides = {name: (lambda m=m: compile_and_read(m, document)) for name, m in builds.items()}
    else:
        sides = {name: (lambda m=m: m.compile_data_science_data_room(document)) for name, m in builds.items()}
    sides["json.loads"] = lambda: json.loads(document)
    best = alternate(sides, rounds=rounds, target=0.05 if len(document) < 5e6 else 0.5)
    print(f"{label}, {nodes} nodes: input {len(document) / 1e6:.2f} MB;"
          f" json.loads {best['json.loads'] * 1e3:.2f} ms; "
          + "; ".join(f"{name} {best[name] * 1e3:.2f} ms = {best[name] / best['json.loads']:.2f}x"
                      for name in builds) + f" (goal: at most {goal}x)", flush=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="96,1008,10008,50000", help="node counts of the v13 rooms")
    parser.add_argument("--read", action="store_true",
                        help="also read each result's data_room and high_level once")
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": _tzr_py} if args.before else {"now": _tzr_py}
    measure(builds, "v1 room", room_of(500), 500, 1.0, args.rounds, args.read)
    for size in (int(n) for n in args.sizes.split(",")):
        measure(builds, "static v13 room of mixed kinds", v13_room_of(size), size, 0.8, args.rounds,
                args.read)


if __name__ == "__main__":
    main()
