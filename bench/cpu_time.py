"""CPU-time measurement shared by the bench drivers, and loading a second
build of the module to measure beside the installed one.

The machine is shared: wall-clock time counts what other processes take from
us, CPU time of this process does not (or much less). The sides of one
measure are timed in alternation, round after round, so that whatever still
changes (caches, frequency) affects them alike; the best round of each side
counts."""

import importlib.machinery
import importlib.util
import sys
import time


def per_call(fn, number: int) -> float:
    """CPU seconds of one call of `fn`, over `number` calls."""
    start = time.process_time()
    for _ in range(number):
        fn()
    return (time.process_time() - start) / number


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
