"""Building blocks of the validator tests: configurations and run results."""
from __future__ import annotations

import json
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
VALIDATOR_SOURCES = REPO / "assets" / "validator"
WASM_PATH = VALIDATOR_SOURCES / "validate.wasm"


def config_of(*columns, table=None) -> dict:
    body = {"columns": list(columns)}
    if table is not None:
        body["table"] = table
    return {"version": "v0", "config": body}


def column(format_type="STRING", allow_null=False, **extra) -> dict:
    return {"formatType": format_type, "allowNull": allow_null, **extra}


@dataclass
class Outcome:
    exit_code: int
    stderr: str
    report_bytes: bytes | None
    types_bytes: bytes | None

    @property
    def document(self) -> dict:
        return json.loads(self.report_bytes)

    @property
    def report(self) -> dict:
        return self.document["report"]

    def column(self, index: int) -> dict:
        return self.report["columns"][index]

    def errors(self, index: int) -> list:
        return self.column(index)["recordedErrors"]

    def codes(self, index: int) -> list:
        return [e["code"] for e in self.errors(index)]


def run_native(binary: Path, args: list, workdir: Path, stdin: bytes | None = None,
               one_processor: bool = False) -> tuple:
    # Pinned, the child inherits this thread's set of one processor.
    allowed = os.sched_getaffinity(0)
    if one_processor:
        os.sched_setaffinity(0, {min(allowed)})
    try:
        done = subprocess.run([str(binary), *args], cwd=workdir, input=stdin,
                              capture_output=True, timeout=120)
    finally:
        os.sched_setaffinity(0, allowed)
    return done.returncode, done.stderr.decode()
