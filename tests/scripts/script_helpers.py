"""Shared helpers: the shipped scripts run for real in a subprocess, with
their fixed roots (/input, /output, /scratch, /tmp, /sys/fs/cgroup, ...)
moved under a temporary directory through TZR_TEST_ROOT, and the container
image's packages replaced by the doubles under tests/doubles."""

import functools
import importlib.util
import json
import os
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ASSETS = REPO / "assets"
DOUBLES = REPO / "tests" / "doubles"
DOUBLE_BIN = DOUBLES / "bin"
FRAME_GENERATOR = ASSETS / "scripting" / "frame" / "generate.py"


def load_module(name, path):
    """The Python file at `path` (a build tool, not a package) as a module."""
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@functools.lru_cache(maxsize=None)
def frame_generator():
    """The build's run script framer (assets/scripting/frame/generate.py)."""
    return load_module("frame_generator", FRAME_GENERATOR)


@functools.lru_cache(maxsize=None)
def _framed_scripts():
    return {ASSETS / rel: text.encode("utf-8") for rel, text in frame_generator().produce_all().items()}


def shipped_script(path):
    """The bytes a room ships for the run script at `path` under assets/: the
    script inside the bootstrap frame when the build frames it, else the file
    as it is."""
    framed = _framed_scripts().get(Path(path))
    return framed if framed is not None else Path(path).read_bytes()


def script_env(root, extra=None, path_first=()):
    env = dict(os.environ)
    env["TZR_TEST_ROOT"] = str(root)
    env["PYTHONPATH"] = os.pathsep.join([str(DOUBLES)] + [
        p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    # python3/python on PATH must be this interpreter (its packages); the
    # doubles' programs (validate, wasmtime) come first.
    interpreter_dir = Path(sys.executable).parent
    env["PATH"] = os.pathsep.join(
        [str(p) for p in path_first] + [str(DOUBLE_BIN), str(interpreter_dir), env.get("PATH", "")])
    env.pop("PYTHONDONTWRITEBYTECODE", None)
    if extra:
        env.update(extra)
    return env


def run(command, root, extra_env=None, path_first=(), timeout=300, cwd=None):
    return subprocess.run(
        [str(c) for c in command],
        env=script_env(root, extra_env, path_first),
        capture_output=True,
        text=True,
        timeout=timeout,
        cwd=cwd,
    )


def container_root(tmp_path):
    """A container's folders (input, output, scratch, tmp) under a fresh
    root, which the scripts find through TZR_TEST_ROOT."""
    base = tmp_path / "root"
    for sub in ("input", "output", "scratch", "tmp"):
        (base / sub).mkdir(parents=True)
    return base


def run_python(script, root, args=(), **kwargs):
    return run([sys.executable, script] + list(args), root, **kwargs)


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def write_json(path, value):
    Path(path).parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f)


def logged_numbers(log):
    """Every whole number in the messages of a log (time stamps left out),
    to check that no exact count that a room publishes only noised, rounded
    or hidden reaches the log that every role reads in debug mode."""
    import re

    numbers = set()
    for line in log.splitlines():
        message = line.split(": ", 1)[-1] if " - vx-media-dcr - " in line else line
        numbers.update(int(n) for n in re.findall(r"(?<![\w.])\d+(?![\w.])", message))
    return numbers


def noised_by_hash(result_hash, values):
    """`values` as a run with the result hash `result_hash` publishes them:
    each plus one Laplace(0, 10) variate from a generator seeded with the
    hash's first four bytes (little-endian), drawn in order, clamped at 0 and
    rounded to the nearest integer (halves to even)."""
    import numpy as np

    seed = int.from_bytes(bytes.fromhex(result_hash)[:4], "little")
    draws = np.random.RandomState(seed).laplace(0.0, 10.0, size=len(values))
    return [int(round(max(v + float(n), 0.0))) for v, n in zip(values, draws)]
