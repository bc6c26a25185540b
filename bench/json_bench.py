"""Typed JSON read + write of a large validation configuration, against
CPython's json.loads + json.dumps of the same text, measured in one run.

Usage: python3 bench/json_bench.py [--columns N] [--rounds R] [--build-dir DIR]
Builds bench/json_bench.cpp (Release) unless the executable exists, then
prints both medians and the ratio (CPython time / our time).
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FORMATS = ["STRING", "INTEGER", "FLOAT", "EMAIL", "DATE_ISO8601", "PHONE_NUMBER_E164", "HASH_SHA256_HEX"]


def make_document(columns, seed=7):
    rng = random.Random(seed)
    cols = []
    for i in range(columns):
        col = {"name": f"column_{i:06d}_{rng.choice(['user', 'event', 'amount', 'ts'])}",
               "formatType": rng.choice(FORMATS),
               "allowNull": rng.random() < 0.5}
        if rng.random() < 0.2:
            col["hashWith"] = "SHA256_HEX"
        if rng.random() < 0.3:
            col["inRange"] = {"greaterThanEquals": round(rng.uniform(-1e6, 0), 3),
                              "greaterThan": None,
                              "lessThan": rng.uniform(1, 1e9),
                              "lessThanEquals": None}
        cols.append(col)
    table = {"allowEmpty": False,
             "uniqueness": {"uniqueKeys": [{"columns": sorted(rng.sample(range(columns), 3))}
                                           for _ in range(50)]},
             "numRows": {"atLeast": 1, "atMost": 10_000_000}}
    return json.dumps({"columns": cols, "table": table}, separators=(",", ":"))


def build(build_dir):
    exe = os.path.join(build_dir, "bench", "json_bench")
    if not os.path.exists(exe):
        # The build's generators run with this interpreter, as in the
        # module's build, not with one that CMake finds on its own.
        subprocess.run(["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DTZR_BUILD_BENCH=ON",
                        "-DCMAKE_BUILD_TYPE=Release", f"-DPython_EXECUTABLE={sys.executable}"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "--target", "json_bench", "-j2"], check=True,
                   stdout=subprocess.DEVNULL)
    return exe


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--columns", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-json"))
    args = parser.parse_args()

    exe = build(args.build_dir)
    text = make_document(args.columns)
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        out = subprocess.run([exe, path, str(args.rounds)], check=True, capture_output=True, text=True)
        ours = float(out.stdout.split("read_write_seconds ")[1].split()[0])

        times = []
        for _ in range(args.rounds):
            start = time.perf_counter()
            json.dumps(json.loads(text), separators=(",", ":"))
            times.append(time.perf_counter() - start)
        cpython = statistics.median(times)
    finally:
        os.unlink(path)

    print(f"document: {args.columns} columns, {len(text)} bytes")
    print(f"tzr typed read+write:            {ours * 1e3:9.3f} ms  ({len(text) / ours / 1e6:7.1f} MB/s)")
    print(f"CPython json.loads+json.dumps:   {cpython * 1e3:9.3f} ms"
          f"  ({len(text) / cpython / 1e6:7.1f} MB/s)")
    print(f"ratio (CPython / tzr): {cpython / ours:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
