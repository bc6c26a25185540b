"""Inputs and paths shared by the validation runner and driver tests."""

import functools
import importlib.util
import json
import sys
import tempfile

from script_helpers import ASSETS, DOUBLE_BIN, load_module, write_json

VALIDATE = DOUBLE_BIN / "validate"
RUNNER_GENERATOR = ASSETS / "validation" / "runner" / "generate.py"


def load_generator():
    """The build's runner generator (assets/validation/runner/generate.py)
    as a module."""
    return load_module("runner_generator", RUNNER_GENERATOR)


@functools.lru_cache(maxsize=None)
def produced_runners():
    """(folder, {generation: path}): the runners of generations 0 to 7,
    produced once per test session from their template, as the build does,
    into a temporary folder that the cache keeps until the session ends."""
    folder = tempfile.TemporaryDirectory(prefix="tzr-runners-")
    return folder, load_generator().write(folder.name)


def runner(generation):
    return produced_runners()[1][generation]


def config(columns, table=None):
    """columns: list of (name or None, format type, allow null)."""
    content = {"columns": [
        dict(({"name": name} if name is not None else {}), formatType=kind, allowNull=nullable)
        for name, kind, nullable in columns]}
    if table is not None:
        content["table"] = table
    return {"version": "v0", "config": content}


def unique(*keys):
    return {"uniqueness": {"uniqueKeys": [{"columns": list(k)} for k in keys]}}


ID_NAME = [("id", "INTEGER", False), ("name", "STRING", True)]


class Paths:
    """The validation container's files, as the pipelines pass them."""

    def __init__(self, root, output_name="dataset.csv"):
        self.root = root
        self.input = root / "input" / "input_data"
        self.config = root / "input" / "validation_config"
        self.output = root / "output" / output_name
        self.report = root / "output" / "validation-report.json"
        self.types = root / "output" / "types"

    def write(self, data, validation_config):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(self.input, mode) as f:
            f.write(data)
        write_json(self.config, validation_config)

    def report_json(self):
        with open(self.report) as f:
            return json.load(f)

    def args(self, program_option="--bin", program=VALIDATE):
        return ["--input", self.input, "--config", self.config, program_option, program,
                "--output", self.output, "--report", self.report, "--types", self.types]


def load_runner(generation, monkeypatch, root):
    """The runner imported as a module, inside the given root, as the
    driver's helper steps import it."""
    monkeypatch.setenv("TZR_TEST_ROOT", str(root))
    monkeypatch.syspath_prepend(str(ASSETS.parent / "tests" / "doubles"))
    name = "run_validation_" + generation
    spec = importlib.util.spec_from_file_location(name, runner(generation))
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


def read_log(path):
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text().splitlines()]
