#!/usr/bin/env python3
"""Benchmark of the validator program on a generated table of about 200 MB.

Measured in one run, on the same file:
  - the native validator (assets/validator, built here in Release mode),
  - pandas.read_csv of the file (reading only, no checks),
  - the WebAssembly validator (assets/validator/validate.wasm) under wasmtime.
Prints the times and the ratios pandas/native (goal: at least 3) and
wasm/native (goal: at most 2). The native program checks a large input on
as many threads as it may use processors; for context it is also timed
restricted to one processor (the WebAssembly build always runs on one). It
also times, once, the read that the pandas validation runners do (every
column as text, dtype=str). Times are the best of --repeat runs (wall clock;
the machine may be shared).

    python3 bench/validator_bench.py [--megabytes 200] [--repeat 5]

Needs: cmake, a C++ compiler, pandas, wasmtime, phonenumbers==8.13.9
(the last for the validator's build; see tests/validator/requirements.txt).
"""
import argparse
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
SOURCES = REPO / "assets" / "validator"

CONFIG = {
    "version": "v0",
    "config": {
        "columns": [
            {"name": "id", "formatType": "INTEGER", "allowNull": False},
            {"name": "name", "formatType": "STRING", "allowNull": False},
            {"name": "email", "formatType": "EMAIL", "allowNull": False},
            {"name": "signup", "formatType": "DATE_ISO8601", "allowNull": True},
            {"name": "phone", "formatType": "PHONE_NUMBER_E164", "allowNull": True},
            {"name": "amount", "formatType": "FLOAT", "allowNull": False,
             "inRange": {"greaterThanEquals": 0.0, "greaterThan": None, "lessThan": 1000000.0,
                         "lessThanEquals": None}},
            {"name": "digest", "formatType": "HASH_SHA256_HEX", "allowNull": False},
            {"name": "segment", "formatType": "STRING", "allowNull": True},
        ],
        "table": {"allowEmpty": False, "uniqueness": {"uniqueKeys": [{"columns": [0]}]}},
    },
}

FIRST = ["anna", "ben", "carla", "dev", "emma", "farid", "gia", "hugo", "ines", "jon", "kemal", "lena"]
LAST = ["smith", "garcia", "müller", "rossi", "novak", "kim", "okafor", "dubois", "silva", "tanaka"]
DOMAINS = ["example.com", "mail.example.org", "corp.example.net", "example.co.uk"]
SEGMENTS = ["gold", "silver", "bronze", "", "\"quoted, segment\""]


def ascii_name(name: str) -> str:
    return name.replace("ü", "ue")


def generate(path: Path, megabytes: int) -> int:
    """Writes rows that all pass the configuration; returns the row count."""
    rng = random.Random(2024)
    target = megabytes * 1_000_000
    written = rows = 0
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        while written < target:
            lines = []
            for _ in range(10_000):
                first, last = rng.choice(FIRST), rng.choice(LAST)
                if rng.random() < 0.7:
                    phone = f"+1{rng.randint(201, 989)}{rng.randint(200, 999)}{rng.randint(0, 9999):04d}"
                elif rng.random() < 0.5:
                    phone = f"+4420{rng.randint(70000000, 89999999)}"
                else:
                    phone = ""
                date = f"{rng.randint(1950, 2024)}-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
                amount = f"{rng.uniform(0, 999_999):.2f}"
                digest = hashlib.sha256(rows.to_bytes(8, "little")).hexdigest()
                email = f"{first}.{ascii_name(last)}{rows % 997}@{rng.choice(DOMAINS)}"
                lines.append(f"{rows},{first.title()} {last.title()},{email},"
                             f"{date},{phone},{amount},{digest},{rng.choice(SEGMENTS)}\n")
                rows += 1
            chunk = "".join(lines)
            f.write(chunk)
            written += len(chunk.encode())
    return rows


def build_native(build_dir: Path) -> Path:
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    # The build generates its phone-number tables with phonenumbers: with
    # this interpreter, not one that CMake finds (or found before) on its own.
    subprocess.run(["cmake", "-S", str(SOURCES), "-B", str(build_dir), *generator,
                    "-DCMAKE_BUILD_TYPE=Release", f"-DPython3_EXECUTABLE={sys.executable}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j", "2"], check=True, stdout=subprocess.DEVNULL)
    return build_dir / "validate"


def best_of(repeat: int, run) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--megabytes", type=int, default=200)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    import pandas
    import wasmtime

    native = build_native(REPO / "build" / "validator-bench")
    with tempfile.TemporaryDirectory(prefix="validator-bench-") as tmp:
        work = Path(tmp)
        data = work / "input.csv"
        config = work / "config.json"
        config.write_text(json.dumps(CONFIG))
        rows = generate(data, args.megabytes)
        size = data.stat().st_size
        print(f"input: {size / 1e6:.1f} MB, {rows} rows, {len(CONFIG['config']['columns'])} columns")

        def run_native(one_processor=False):
            # Pinned to one processor (the child inherits this thread's
            # processor set), the program checks the input on one thread.
            allowed = os.sched_getaffinity(0)
            if one_processor:
                os.sched_setaffinity(0, {min(allowed)})
            try:
                subprocess.run([str(native), str(config), str(data),
                                str(work / "report.json"), str(work / "types")],
                               check=True)
            finally:
                os.sched_setaffinity(0, allowed)

        engine = wasmtime.Engine()
        start = time.perf_counter()
        module = wasmtime.Module.from_file(engine, str(SOURCES / "validate.wasm"))
        compile_seconds = time.perf_counter() - start

        def run_wasm():
            linker = wasmtime.Linker(engine)
            linker.define_wasi()
            store = wasmtime.Store(engine)
            wasi = wasmtime.WasiConfig()
            wasi.argv = ["validate.wasm", str(config), str(data), str(work / "report-wasm.json"),
                         str(work / "types-wasm")]
            wasi.preopen_dir(str(work), str(work))
            wasi.inherit_stderr()
            store.set_wasi(wasi)
            instance = linker.instantiate(store, module)
            try:
                instance.exports(store)["_start"](store)
            except wasmtime.ExitTrap as exit_trap:
                if exit_trap.code != 0:
                    raise
            del instance, store

        def run_pandas():
            frame = pandas.read_csv(data, header=None)
            assert len(frame) == rows

        native_seconds = best_of(args.repeat, run_native)
        report = json.loads((work / "report.json").read_text())["report"]
        if report["outcome"] != "PASSED":
            print("unexpected report:", json.dumps(report)[:2000], file=sys.stderr)
            return 1
        wasm_seconds = best_of(args.repeat, run_wasm)
        if (work / "report-wasm.json").read_bytes() != (work / "report.json").read_bytes():
            print("the WebAssembly report differs from the native one", file=sys.stderr)
            return 1
        pandas_seconds = best_of(args.repeat, run_pandas)
        native_one_seconds = best_of(args.repeat, lambda: run_native(one_processor=True))
        if (work / "report.json").read_bytes() != (work / "report-wasm.json").read_bytes():
            print("the report on one processor differs", file=sys.stderr)
            return 1
        pandas_text_seconds = best_of(1, lambda: pandas.read_csv(data, header=None, dtype=str))

        processors = len(os.sched_getaffinity(0))
        print(f"native validator:        {native_seconds:7.3f} s  ({size / 1e6 / native_seconds:6.1f} MB/s;"
              f" {processors} processors)")
        print(f"native, one processor:   {native_one_seconds:7.3f} s"
              f"  ({size / 1e6 / native_one_seconds:6.1f} MB/s;"
              f" context)")
        print(f"WebAssembly validator:   {wasm_seconds:7.3f} s  ({size / 1e6 / wasm_seconds:6.1f} MB/s;"
              f" module compile {compile_seconds:.3f} s, not included)")
        print(f"pandas.read_csv:         {pandas_seconds:7.3f} s  ({size / 1e6 / pandas_seconds:6.1f} MB/s)")
        print(f"pandas.read_csv(dtype=str): {pandas_text_seconds:4.3f} s"
              "  (context: columns read as text, once)")
        print(f"pandas / native:         {pandas_seconds / native_seconds:7.2f} x  (goal: >= 3)")
        print(f"wasm / native:           {wasm_seconds / native_seconds:7.2f} x  (goal: <= 2)")
        print(f"wasm / native on one:    {wasm_seconds / native_one_seconds:7.2f} x  (context)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
