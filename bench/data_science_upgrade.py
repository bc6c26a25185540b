"""Upgrading a stored v0 room of 500 nodes to the latest version (v13) and
compiling the upgraded document, against CPython's json.loads of the v0 text,
measured in one run (best of several repeats)."""

import json
import pathlib
import sys
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "data_science"))

import _tzr_py  # noqa: E402
from documents import (SPECS, configuration, interactive_room, participant, analyst, owner, raw_leaf,  # noqa: E402
                       scripting, spec, sql, table_leaf, text)

# Upgraded table leaves name this placeholder as their validation enclaves; a
# room that declares it compiles them.
PLACEHOLDER = "NOT_SPECIFIED"


def v0_room_of(count: int) -> str:
    """`count` nodes, four per participant: a table, a raw leaf, a query of
    the table and a Python script over both; the participant owns the table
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
    config = configuration(nodes, participants, specs=SPECS + [spec(PLACEHOLDER, 2)])
    return text(interactive_room("v0", config))


def upgrade_and_compile(document: str):
    upgraded = _tzr_py.upgrade_data_science_data_room_to_latest(document)
    return _tzr_py.compile_data_science_data_room(upgraded)


def main(repeat: int = 15, number: int = 10) -> None:
    document = v0_room_of(500)
    output = upgrade_and_compile(document)
    assert json.loads(output.high_level).keys() == {"v13"}
    # The two are timed in alternation so that a change in the machine's load
    # (it is shared) affects both alike; the best batch of each counts.
    ours_times, parse_times = [], []
    for _ in range(repeat):
        ours_times.append(timeit.timeit(lambda: upgrade_and_compile(document), number=number))
        parse_times.append(timeit.timeit(lambda: json.loads(document), number=number))
    ours, theirs = min(ours_times) / number, min(parse_times) / number
    print(f"v0 room upgraded to v13 and compiled: input {len(document) / 1e6:.2f} MB, 500 nodes, "
          f"compiled room {len(output.data_room) / 1e6:.2f} MB")
    print(f"  upgrade + compile_data_science_data_room: {ours * 1e3:.2f} ms")
    print(f"  json.loads of the same text:              {theirs * 1e3:.2f} ms")
    print(f"  ratio: {ours / theirs:.2f}x (goal: below 2x)")


if __name__ == "__main__":
    main()
