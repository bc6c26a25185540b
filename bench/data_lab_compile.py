"""Compiling the largest data lab of the newest compute version (every
dataset, Spark validation forced, invalid rows dropped, hashed matching ids),
against CPython's json.loads of the stored lab plus one copy of the compiled
bytes, measured in one run (CPU time, best of alternated rounds).

    python3 bench/data_lab_compile.py [--before PATH.so] [--rounds N]"""

import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "data_lab"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import _tzr_py
from cpu_time import alternate, load_build
from lab_documents import create, text

# The newest compute version served (the create forms of lab_documents go up to it).
NEWEST = 10


def largest_lab() -> str:
    """The stored lab (its text) that creating the newest version's form with
    every switch on gives."""
    return text(create(NEWEST, hasSegments=True, hasDemographics=True, hasEmbeddings=True,
                       numEmbeddings=64, forceSparkValidation=True, dropInvalidRows=True,
                       matchingIdHashingAlgorithm="SHA256_HEX"))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": _tzr_py} if args.before else {"now": _tzr_py}
    document = largest_lab()
    output = _tzr_py.compile_data_lab_serialized(document)
    for name, m in builds.items():
        if m.compile_data_lab_serialized(document) != output:
            sys.exit(f"{name}: compiled bytes differ from the installed build's")
    # CPU time, the sides timed in alternation (see cpu_time.py).
    sides = {name: (lambda m=m: m.compile_data_lab_serialized(document)) for name, m in builds.items()}
    sides["json.loads + copy"] = lambda: (json.loads(document), bytearray(output))
    # What any compile of this lab pays: reading the stored document (here
    # to answer its feature list) and handing out bytes of the output's size.
    sides["floor"] = lambda: (_tzr_py.get_data_lab_features_serialized(document), bytearray(output))
    best = alternate(sides, rounds=args.rounds)
    baseline = best["json.loads + copy"]
    print(f"data lab v{NEWEST}, every switch on: stored lab {len(document)} B, "
          f"compiled {len(output) / 1e6:.3f} MB")
    print(f"  json.loads of the stored lab + output copy:  {baseline * 1e3:.3f} ms")
    print(f"  floor, reading the lab + output copy:        {best['floor'] * 1e3:.3f} ms "
          f"({best['floor'] / baseline:.2f}x)")
    for name in builds:
        print(f"  {name}: compile_data_lab_serialized {best[name] * 1e3:.3f} ms = "
              f"{best[name] / baseline:.2f}x")


if __name__ == "__main__":
    main()
