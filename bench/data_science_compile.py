"""Compiling a v1 data science room of 500 nodes against CPython's json.loads
of the same input text, measured in one run (best of several repeats)."""

import json
import sys
import timeit
import pathlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "data_science"))

import _tzr_py  # noqa: E402
from documents import (configuration, interactive_room, participant, analyst, owner, raw_leaf,  # noqa: E402
                       scripting, sql, table_leaf, text)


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


def main(repeat: int = 15) -> None:
    document = room_of(500)
    number = 20
    # The two are timed in alternation so that a change in the machine's load
    # (it is shared) affects both alike; the best batch of each counts.
    compile_times, parse_times = [], []
    for _ in range(repeat):
        compile_times.append(timeit.timeit(lambda: _tzr_py.compile_data_science_data_room(document),
                                           number=number))
        parse_times.append(timeit.timeit(lambda: json.loads(document), number=number))
    ours, theirs = min(compile_times) / number, min(parse_times) / number
    print(f"input: {len(document) / 1e6:.2f} MB, 500 nodes")
    print(f"compile_data_science_data_room: {ours * 1e3:.2f} ms")
    print(f"json.loads of the same text:    {theirs * 1e3:.2f} ms")
    print(f"ratio: {ours / theirs:.2f}x (goal: below 1.0x)")


if __name__ == "__main__":
    main()
