"""Runs the validator program natively and as WebAssembly on the same files.

Every run goes through both builds: the native `validate` (built here from
assets/validator with CMake) and the committed assets/validator/validate.wasm
under wasmtime. Both must end the same way and write the same report and
types file; tests then look at one result.
"""
import json
import shutil
import subprocess
from pathlib import Path

import pytest
import wasmtime

from validator_helpers import REPO, VALIDATOR_SOURCES, WASM_PATH, Outcome



def build_native_validator(build_dir: Path) -> Path:
    generator = ["-G", "Ninja"] if shutil.which("ninja") else []
    subprocess.run(
        ["cmake", "-S", str(VALIDATOR_SOURCES), "-B", str(build_dir), *generator,
         "-DCMAKE_BUILD_TYPE=Release"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(build_dir), "-j", "2"], check=True, stdout=subprocess.DEVNULL)
    return build_dir / "validate"


@pytest.fixture(scope="session")
def native_binary() -> Path:
    return build_native_validator(REPO / "build" / "validator-tests")


@pytest.fixture(scope="session")
def wasm_module():
    engine = wasmtime.Engine()
    return engine, wasmtime.Module.from_file(engine, str(WASM_PATH))


def read_optional(path: Path):
    return path.read_bytes() if path.exists() else None


def run_native(binary: Path, args: list, workdir: Path) -> tuple:
    done = subprocess.run([str(binary), *args], cwd=workdir, capture_output=True, timeout=120)
    return done.returncode, done.stderr.decode()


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

    def __init__(self, native_binary: Path, wasm_module, tmp_path: Path):
        self.native_binary = native_binary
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
        return native


@pytest.fixture
def validate(native_binary, wasm_module, tmp_path) -> Runner:
    return Runner(native_binary, wasm_module, tmp_path)

