"""Runs the validator program natively and as WebAssembly on the same files.

Every run goes through both builds: the native `validate` (built here from
assets/validator with CMake) and the committed assets/validator/validate.wasm
under wasmtime. Both must end the same way and write the same report and
types file; tests then look at one result.

Runs with four paths and a readable input file also go through
`validate_small_pieces`, the native program built to divide any input into
chunks of 61 bytes, checked on three threads (one after the other when
the program may use one processor), and to read streamed input 16 bytes at a
time: on the file (mapped, checked in parallel), on the file pinned to one
processor, and with the input streamed through a pipe. Its reports and types
files must be the same bytes as well, so that every test also shows that the
result does not depend on how the input is divided.
"""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest
import wasmtime

from validator_helpers import REPO, VALIDATOR_SOURCES, WASM_PATH, Outcome, run_native



# TZR_VALIDATOR_SANITIZE=address,undefined (or =thread) runs the native
# programs built with those sanitizers.
SANITIZE = os.environ.get("TZR_VALIDATOR_SANITIZE", "")


def build_native_validator(build_dir: Path) -> Path:
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    # The build generates the phone-number tables with Python and the
    # phonenumbers package: with this interpreter, which has the test
    # packages, not one that CMake finds on its own (or found when it
    # configured this folder before).
    subprocess.run(
        ["cmake", "-S", str(VALIDATOR_SOURCES), "-B", str(build_dir), *generator,
         "-DCMAKE_BUILD_TYPE=Release", f"-DTZR_VALIDATOR_SANITIZE={SANITIZE}",
         f"-DPython3_EXECUTABLE={sys.executable}"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j", "2", "--target", "tzr_validate",
                    "tzr_validate_small_pieces"], check=True, stdout=subprocess.DEVNULL)
    return build_dir / "validate"


@pytest.fixture(scope="session")
def native_binary() -> Path:
    suffix = "-" + SANITIZE.replace(",", "-") if SANITIZE else ""
    return build_native_validator(REPO / "build" / f"validator-tests{suffix}")


@pytest.fixture(scope="session")
def small_pieces_binary(native_binary) -> Path:
    return native_binary.parent / "validate_small_pieces"


@pytest.fixture(scope="session")
def wasm_module():
    engine = wasmtime.Engine()
    return engine, wasmtime.Module.from_file(engine, str(WASM_PATH))


def read_optional(path: Path):
    return path.read_bytes() if path.exists() else None


def run_wasm(wasm_module, args: list, workdir: Path, argv0: str = "validate.wasm") -> tuple:
    engine, module = wasm_module
    linker = wasmtime.Linker(engine)
    linker.define_wasi()
    store = wasmtime.Store(engine)
    config = wasmtime.WasiConfig()
    config.argv = [argv0, *args]
    config.preopen_dir(str(workdir), str(workdir))
    config.preopen_dir(str(workdir), ".")
    stderr_path = workdir / ".wasm-stderr"
    config.stderr_file = str(stderr_path)
    store.set_wasi(config)
    instance = linker.instantiate(store, module)
    try:
        instance.exports(store)["_start"](store)
        code = 0
    except wasmtime.ExitTrap as exit_trap:
        code = exit_trap.code
    stderr = stderr_path.read_text()
    stderr_path.unlink()
    return code, stderr


class Runner:
    """Writes the configuration and data into a fresh directory and runs both
    builds there with the four paths (absolute, as the pipelines pass them)."""

    def __init__(self, native_binary: Path, small_pieces_binary: Path, wasm_module, tmp_path: Path):
        self.native_binary = native_binary
        self.small_pieces_binary = small_pieces_binary
        self.wasm_module = wasm_module
        self.tmp_path = tmp_path
        self.count = 0

    def __call__(self, config, data, *, compare_stderr: bool = True) -> Outcome:
        self.count += 1
        workdir = self.tmp_path / f"run{self.count}"
        workdir.mkdir()
        config_path = workdir / "validation_config"
        if isinstance(config, (dict, list)):
            config = json.dumps(config)
        config_path.write_bytes(config.encode() if isinstance(config, str) else config)
        input_path = workdir / "input_data"
        input_path.write_bytes(data.encode() if isinstance(data, str) else data)
        return self.run_args(workdir, [str(config_path), str(input_path), str(workdir / "report.json"),
                                       str(workdir / "types")], compare_stderr=compare_stderr)

    def run_args(self, workdir: Path, args: list, *, compare_stderr: bool = True) -> Outcome:
        """Runs both builds with these arguments; the report and types file
        are read from the third and fourth argument when there are such."""
        outputs = [Path(a) for a in args[2:4]] + [workdir / ".none"] * (2 - len(args[2:4]))
        results = []
        for runtime in ("native", "wasm"):
            for path in outputs:
                if path.exists():
                    path.unlink()
            if runtime == "native":
                code, stderr = run_native(self.native_binary, args, workdir)
            else:
                code, stderr = run_wasm(self.wasm_module, args, workdir)
            results.append(Outcome(code, stderr, read_optional(outputs[0]), read_optional(outputs[1])))
        native, wasm = results
        self.last_wasm = wasm
        assert (native.exit_code == 0) == (wasm.exit_code == 0), (native, wasm)
        assert native.report_bytes == wasm.report_bytes
        assert native.types_bytes == wasm.types_bytes
        if compare_stderr:
            assert native.stderr == wasm.stderr
        input_path = workdir / args[1] if len(args) >= 4 else None
        if input_path is not None and input_path.is_file():
            streamed_args = [args[0], "/dev/stdin", *args[2:]]
            for how, run_args, stdin, one in (("mapped", args, None, False),
                                              ("mapped, one processor", args, None, True),
                                              ("streamed", streamed_args, input_path.read_bytes(), False)):
                for path in outputs:
                    if path.exists():
                        path.unlink()
                code, stderr = run_native(self.small_pieces_binary, run_args, workdir, stdin, one)
                pieces = Outcome(code, stderr, read_optional(outputs[0]), read_optional(outputs[1]))
                assert pieces.exit_code == native.exit_code, (how, pieces, native)
                assert pieces.report_bytes == native.report_bytes, how
                assert pieces.types_bytes == native.types_bytes, how
        return native


@pytest.fixture
def validate(native_binary, small_pieces_binary, wasm_module, tmp_path) -> Runner:
    return Runner(native_binary, small_pieces_binary, wasm_module, tmp_path)

