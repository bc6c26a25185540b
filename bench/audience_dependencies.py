"""The dependencies of one audience among 10,000, against CPython's json.loads
of the same audiences, measured in one run (best of several repeats): one long
chain whose target depends on every other audience, and a wide tree whose
root combines with ten children at every level.

json.loads is timed twice: over the audiences joined into one JSON array (the
bare parse of the same text, the goal's measure) and once per audience text,
as Python code that received the same list would read it. The floor is the
same call on a list whose last text does not read: every other audience is
converted and read, and no graph is built.

Usage: python3 bench/audience_dependencies.py [--before PATH]
With --before, the module built at PATH (an earlier build of _tzr_py) is timed
in the same run, alongside the installed one. Only get_audience_dependencies is
called on it: two builds of the module in one process share some of their
global symbols, and other functions of the second one have crashed so."""

import argparse
import importlib.machinery
import importlib.util
import json
import timeit

import _tzr_py

COUNT = 10_000
GOAL = 2.0
FANOUT = 10


def mutable(i: int) -> dict:
    return {"name": f"Audience {i}", "status": "published", "created_at": "2026-12-01T10:00:00Z"}


def advertiser(i: int) -> dict:
    return {"kind": "advertiser", "id": f"aud-{i:05}", "audience_type": f"type {i % 7}",
            "audience_size": 1000 + i, "mutable": mutable(i)}


def lookalike(i: int, source: int) -> dict:
    return {"kind": "lookalike", "id": f"aud-{i:05}", "source_ref": f"aud-{source:05}", "reach": 20,
            "exclude_seed_audience": True, "mutable": mutable(i)}


def rulebased(i: int, source: int, combine: list[int]) -> dict:
    return {"kind": "rulebased", "id": f"aud-{i:05}", "source_ref": f"aud-{source:05}",
            "filters": {"boolean_op": "and", "filters": [
                {"operator": "contains_any_of", "attribute": "interest", "values": ["sports", "travel"]}]},
            "combine": [{"operator": "union", "source_ref": f"aud-{c:05}", "filters": None} for c in combine],
            "mutable": mutable(i)}


def chain() -> tuple[str, list[str]]:
    """An advertiser audience at the bottom, then lookalike and rule-based
    audiences in turn, each starting from the one before; the target is the
    last, listed first so that the list is not in walking order."""
    audiences = [advertiser(0)]
    for i in range(1, COUNT):
        audiences.append(lookalike(i, i - 1) if i % 2 else rulebased(i, i - 1, []))
    audiences.reverse()
    return audiences[0]["id"], [json.dumps(a) for a in audiences]


def wide_tree() -> tuple[str, list[str]]:
    """Audience i (a rule-based one while it has children) starts from its
    first child and combines with the other nine; the leaves are advertiser
    audiences. The target is the root."""
    audiences = []
    for i in range(COUNT):
        children = [c for c in range(FANOUT * i + 1, FANOUT * i + FANOUT + 1) if c < COUNT]
        audiences.append(rulebased(i, children[0], children[1:]) if children else advertiser(i))
    return audiences[0]["id"], [json.dumps(a) for a in audiences]


def load_module(path: str):
    """Another build of the extension module, loaded beside the installed one."""
    loader = importlib.machinery.ExtensionFileLoader("_tzr_py", path)
    spec = importlib.util.spec_from_file_location("_tzr_py", path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def reading_alone(module, target: str, texts: list[str]):
    unreadable = texts[:-1] + ["{"]

    def call():
        try:
            module.get_audience_dependencies(target, unreadable)
        except OSError:
            pass
    return call


def measure(label: str, target: str, texts: list[str], before, repeat: int, number: int) -> None:
    joined = "[" + ",".join(texts) + "]"
    found = _tzr_py.get_audience_dependencies(target, texts)
    assert len(found) == COUNT - 1, len(found)
    runs = {"get_audience_dependencies": lambda: _tzr_py.get_audience_dependencies(target, texts),
            "  floor: reading alone": reading_alone(_tzr_py, target, texts)}
    if before is not None:
        assert sorted(before.get_audience_dependencies(target, texts)) == sorted(found)
        runs["get_audience_dependencies, before"] = lambda: before.get_audience_dependencies(target, texts)
        runs["  floor: reading alone, before"] = reading_alone(before, target, texts)
    runs["json.loads of the joined array"] = lambda: json.loads(joined)
    runs["json.loads of each text"] = lambda: [json.loads(t) for t in texts]
    # Timed in turn so that a change in the shared machine's load affects
    # them alike; the best batch of each counts.
    times = {name: [] for name in runs}
    for _ in range(repeat):
        for name, run in runs.items():
            times[name].append(timeit.timeit(run, number=number))
    best = {name: min(t) / number for name, t in times.items()}
    print(f"{label}: {COUNT} audiences, {len(joined) / 1e6:.2f} MB, {len(found)} dependencies")
    for name, seconds in best.items():
        print(f"  {name + ':':<40} {seconds * 1e3:7.2f} ms")
    parse = best["json.loads of the joined array"]
    print(f"  ratio to the joined parse: {best['get_audience_dependencies'] / parse:.2f}x"
          f" (goal: below {GOAL}x)"
          + (f", before {best['get_audience_dependencies, before'] / parse:.2f}x" if before else "")
          + f"; floor {best['  floor: reading alone'] / parse:.2f}x")


def main(repeat: int = 7, number: int = 5) -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--before", help="path of an earlier build of the _tzr_py module")
    args = parser.parse_args()
    before = load_module(args.before) if args.before else None
    measure("one long chain", *chain(), before, repeat, number)
    measure("wide tree, ten children a level", *wide_tree(), before, repeat, number)


if __name__ == "__main__":
    main()
