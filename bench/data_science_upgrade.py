"""Upgrading a stored v0 room of 500 nodes to the latest version (v13) and
compiling the upgraded document, against CPython's json.loads of the v0 text,
measured in one run (CPU time, best of alternated rounds).

    python3 bench/data_science_upgrade.py [--before PATH.so]"""

import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "data_science"))

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import _tzr_py  # noqa: E402
from cpu_time import alternate, load_build  # noqa: E402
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


def upgrade_and_compile(m, document: str):
    upgraded = m.upgrade_data_science_data_room_to_latest(document)
    return m.compile_data_science_data_room(upgraded)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": _tzr_py} if args.before else {"now": _tzr_py}
    document = v0_room_of(500)
    output = upgrade_and_compile(_tzr_py, document)
    assert json.loads(output.high_level).keys() == {"v13"}
    # CPU time, the sides timed in alternation (see cpu_time.py).
    sides = {name: (lambda m=m: upgrade_and_compile(m, document)) for name, m in builds.items()}
    sides["json.loads"] = lambda: json.loads(document)
    best = alternate(sides, rounds=args.rounds)
    print(f"v0 room upgraded to v13 and compiled: input {len(document) / 1e6:.2f} MB, 500 nodes, "
          f"compiled room {len(output.data_room) / 1e6:.2f} MB; json.loads {best['json.loads'] * 1e3:.2f} ms; "
          + "; ".join(f"{name} {best[name] * 1e3:.2f} ms = {best[name] / best['json.loads']:.2f}x"
                      for name in builds) + " (goal: at most 1.5x)")


if __name__ == "__main__":
    main()
