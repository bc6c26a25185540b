"""Timers: every package operation times itself and its stages and leaves
"timer_report.csv" in its output folder, which debug mode hands to the room's
users. Only names and times are recorded, never data."""

import contextlib
import csv
import functools
import inspect
import json
import os
import time
from typing import Any, Callable, Dict, Iterator, List, Optional, TypeVar

F = TypeVar("F", bound=Callable[..., Any])

REPORT_NAME = "timer_report.csv"
COLUMNS = ["scope", "start_ts", "end_ts", "total_seconds", "nr", "error", "tags"]

_stack: List[str] = []
_records: List[List[Any]] = []
_repetitions: Dict[str, int] = {}


@contextlib.contextmanager
def timer(name: str, tags: Optional[Dict[str, Any]] = None) -> Iterator[None]:
    scope = "/".join(_stack + [name])
    nr = _repetitions.get(scope, 0)
    _repetitions[scope] = nr + 1
    _stack.append(name)
    start = time.time()
    failed = False
    try:
        yield
    except BaseException:
        failed = True
        raise
    finally:
        end = time.time()
        _stack.pop()
        _records.append([scope, f"{start:.6f}", f"{end:.6f}", f"{end - start:.6f}", nr,
                         "true" if failed else "false",
                         json.dumps(tags, sort_keys=True) if tags else ""])


def write_report(output_dir: str) -> None:
    with open(os.path.join(output_dir, REPORT_NAME), "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(COLUMNS)
        rows: List[List[Any]] = sorted(_records, key=lambda r: (float(r[1]), r[0]))
        writer.writerows(rows)


def timed(name: str) -> Callable[[F], F]:
    """Runs the operation under the timer `name`; when it returns (or
    fails) the report of every block timed so far goes into its
    `output_dir` (or the output folder of its `paths`)."""

    def decorate(function):
        signature = inspect.signature(function)

        @functools.wraps(function)
        def wrapper(*args, **kwargs):
            bound = signature.bind(*args, **kwargs)
            bound.apply_defaults()
            output_dir = bound.arguments.get("output_dir")
            paths = bound.arguments.get("paths")
            if output_dir is None and paths is not None:
                output_dir = paths.output_dir
            try:
                with timer(name):
                    return function(*args, **kwargs)
            finally:
                if output_dir and os.path.isdir(output_dir):
                    write_report(output_dir)

        return wrapper

    return decorate
