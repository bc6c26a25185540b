"""Compiling data science rooms against CPython's json.loads of the same input
text, measured in one run (best of several repeats): a v1 room, and a static
v13 room (the latest version) of mixed node kinds.

    python3 bench/data_science_compile.py               # rooms of 500 nodes
    python3 bench/data_science_compile.py 100 1000 10000

Any node count is a valid room: the last group of kinds is cut to fit, and its
participant names only the nodes that were kept. The goals are those of 500
nodes; other sizes show how the ratio scales."""

import json
import sys
import timeit
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "data_science"))

import _tzr_py  # noqa: E402
from documents import (configuration, interactive_room, participant, analyst, owner, raw_leaf,  # noqa: E402
                       scripting, sql, table_leaf, text)
import documents_v9 as v9  # noqa: E402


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
            v9.export_connector(f"x{i}", f"Export {i}", v9.GCS, {"user": f"r{i}"}, f"p{i}", {"zipAllFiles": []}),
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


def measure(label: str, document: str, size: int, goal: float, repeat: int, number: int) -> None:
    # The two are timed in alternation so that a change in the machine's load
    # (it is shared) affects both alike; the best batch of each counts.
    compile_times, parse_times = [], []
    for _ in range(repeat):
        compile_times.append(timeit.timeit(lambda: _tzr_py.compile_data_science_data_room(document),
                                           number=number))
        parse_times.append(timeit.timeit(lambda: json.loads(document), number=number))
    ours, theirs = min(compile_times) / number, min(parse_times) / number
    print(f"{label}: input {len(document) / 1e6:.2f} MB, {size} nodes")
    print(f"  compile_data_science_data_room: {ours * 1e3:.2f} ms")
    print(f"  json.loads of the same text:    {theirs * 1e3:.2f} ms")
    print(f"  ratio: {ours / theirs:.2f}x (goal: below {goal}x)")


def main(sizes=(500,), repeat: int = 15) -> None:
    for size in sizes:
        # About as much work per size: fewer calls per batch for larger rooms.
        number = max(1, 10_000 // size)
        measure("v1 room", room_of(size), size, 1.0, repeat, number)
        measure("static v13 room of mixed kinds", v13_room_of(size), size, 0.5, repeat, number)


if __name__ == "__main__":
    main(tuple(int(arg) for arg in sys.argv[1:]) or (500,))
