"""Builds and runs bench/proto_bench.cpp and reports, from one run, the time
to encode and to decode two large rooms as ratios to a plain copy of their
encoded bytes.

Usage: python3 bench/proto_bench.py [--build-dir DIR]

Goals: encoding within 2x of the copy for the room of ten 1 MB static
contents and within 5x for the room of 10,000 elements; decoding within 5x.
The decode time checked against its goal includes destroying the decoded
room, as every caller pays it; the time without the destruction is printed
after it for context, and so is the time to copy the room as a value and
destroy the copy: the allocations and frees that any decoder into these
types must make, with no reading at all.
"""

import argparse
import pathlib
import subprocess
import sys

REPO = pathlib.Path(__file__).resolve().parent.parent
GOALS = {
    "mixed_10000_elements": {"encode": 5.0, "decode": 5.0},
    "ten_1mb_static_contents": {"encode": 2.0, "decode": 5.0},
}


def build(build_dir: pathlib.Path) -> pathlib.Path:
    generator = ["-G", "Ninja"] if subprocess.run(["which", "ninja"],
                                                  capture_output=True).returncode == 0 else []
    # The build's generators run with this interpreter, as in the module's
    # build, not with one that CMake finds on its own.
    subprocess.run(["cmake", "-S", str(REPO), "-B", str(build_dir), *generator,
                    "-DTZR_BUILD_BENCH=ON", "-DCMAKE_BUILD_TYPE=Release",
                    f"-DPython_EXECUTABLE={sys.executable}"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "--target", "proto_bench", "-j2"], check=True)
    return build_dir / "bench" / "proto_bench"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=str(REPO / "build" / "bench-proto"))
    args = parser.parse_args()
    exe = build(pathlib.Path(args.build_dir))
    out = subprocess.run([str(exe)], check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        name, *pairs = line.split()
        values = {k: float(v) for k, v in (p.split("=") for p in pairs)}
        copy = values["copy_ns"]
        print(f"{name}: {int(values['bytes'])} bytes, copy {copy / 1e6:.3f} ms")
        for op in ("encode", "decode"):
            ratio = values[f"{op}_ns"] / copy
            goal = GOALS[name][op]
            verdict = "within goal" if ratio <= goal else "OVER GOAL"
            print(f"  {op}: {values[f'{op}_ns'] / 1e6:.3f} ms = {ratio:.2f}x copy "
                  f"(goal {goal:g}x, {verdict})")
        kept = values["decode_kept_ns"]
        print(f"  decode without destroying the result (context only): {kept / 1e6:.3f} ms = "
              f"{kept / copy:.2f}x copy")
        room_copy = values["room_copy_ns"]
        print(f"  copying the room as a value and destroying it, no reading (context only): "
              f"{room_copy / 1e6:.3f} ms = {room_copy / copy:.2f}x copy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
