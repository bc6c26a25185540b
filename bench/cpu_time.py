"""CPU-time measurement shared by the bench drivers, and loading a second
build of the module to measure beside the installed one.

The machine is shared: wall-clock time counts what other processes take from
us, CPU time of this process does not (or much less). The sides of one
measure are timed in alternation, round after round, so that whatever still
changes (caches, frequency) affects them alike; the best round of each side
counts. The cyclic garbage collector is off while a batch runs (as timeit
has it): json.loads, the baseline of most measures, allocates enough objects
to start collections whose cost depends on whatever else the process holds,
which moved the baseline by up to 2x between neighbouring sizes. A process
that loads a large document with the collector on pays those collections
too (2.6x for a 17 MB room): TZR_BENCH_GC=1 keeps the collector on, as
measures before this setting were taken."""

from __future__ import annotations

import argparse
import gc
import importlib.machinery
import importlib.util
import json
import os
import sys
import time

# See the module's text.
KEEP_COLLECTOR = os.environ.get("TZR_BENCH_GC") == "1"


def per_call(fn, number: int) -> float:
    """CPU seconds of one call of `fn`, over `number` calls."""
    enabled = gc.isenabled()
    if not KEEP_COLLECTOR:
        gc.disable()
    try:
        start = time.process_time()
        for _ in range(number):
            fn()
        return (time.process_time() - start) / number
    finally:
        if enabled:
            gc.enable()


def number_for(fn, target: float = 0.05) -> int:
    """Calls per batch so that a batch takes about `target` CPU seconds."""
    once = per_call(fn, 1)
    return max(1, int(target / max(once, 1e-7)))


def alternate(sides: dict, rounds: int = 5, target: float = 0.05) -> dict:
    """The best per-call CPU time of each side, the sides timed in turn for
    `rounds` rounds of batches of about `target` seconds each."""
    numbers = {name: number_for(fn, target) for name, fn in sides.items()}
    best = {name: float("inf") for name in sides}
    for _ in range(rounds):
        for name, fn in sides.items():
            best[name] = min(best[name], per_call(fn, numbers[name]))
    return best


def load_build(path: str):
    """The module built into the shared object at `path`, loaded beside the
    installed one (each extension file keeps its own state)."""
    installed = sys.modules.get("_tzr_py")
    loader = importlib.machinery.ExtensionFileLoader("_tzr_py", path)
    spec = importlib.util.spec_from_file_location("_tzr_py", path, loader=loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    # Loading registers the module under its name; `import _tzr_py` stays
    # the installed build.
    if installed is not None:
        sys.modules["_tzr_py"] = installed
    else:
        sys.modules.pop("_tzr_py", None)
    return module


def builds_from_arguments(description: str, installed):
    """The command line every room bench takes (`--before PATH.so`,
    `--rounds N`): the builds to measure by name, and the rounds."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": installed} if args.before else {"now": installed}
    return builds, args.rounds


def compare_room_compile(builds: dict, rounds: int, compile_name: str, stored: str, baseline_text: str,
                         features_name: str, baseline_label: str,
                         goal: float | None = None) -> tuple[dict, bytes]:
    """Times `compile_name(stored)` of every build against json.loads of
    `baseline_text` plus a copy of the output, and against the floor every
    compile pays (reading the stored document, here through `features_name`,
    plus a copy of the output); says so if the builds' bytes differ. Prints
    the lines of the measure and returns the best times and the output."""
    installed = next(iter(builds.values())) if len(builds) == 1 else builds["after"]
    output = getattr(installed, compile_name)(stored)
    for name, m in builds.items():
        # A build that embeds other run scripts or packages compiles other
        # bytes: said, not fatal; `bench/output_digests.py` is the check.
        if getattr(m, compile_name)(stored) != output:
            print(f"  note: {name} compiles other bytes than the installed build")
    # CPU time, the sides timed in alternation.
    compiles = {name: getattr(m, compile_name) for name, m in builds.items()}
    sides = {name: (lambda f=f: f(stored)) for name, f in compiles.items()}
    sides["json.loads + copy"] = lambda: (json.loads(baseline_text), bytearray(output))
    features = getattr(installed, features_name)
    sides["floor"] = lambda: (features(stored), bytearray(output))
    best = alternate(sides, rounds=rounds)
    baseline = best["json.loads + copy"]
    print(f"  json.loads of the {baseline_label} + output copy: {baseline * 1e3:.3f} ms")
    print(f"  floor, reading the stored document + output copy: {best['floor'] * 1e3:.3f} ms "
          f"({best['floor'] / baseline:.2f}x)")
    target = f" (goal: at most {goal}x)" if goal is not None else ""
    for name in builds:
        print(f"  {name}: {compile_name} {best[name] * 1e3:.3f} ms = {best[name] / baseline:.2f}x{target}")
    return best, output
