"""Safe-error guard: errors derived from SafeError are reported with their
safe text; any other error is reported with its traceback. Either way the
process ends with status 1."""

import contextlib
import sys
import traceback


class SafeError(Exception):
    def safe_str(self):
        return str(self)


@contextlib.contextmanager
def catch_safe_error(transform_paths=None):
    try:
        yield
    except SafeError as error:
        sys.stderr.write("SafeError: " + error.safe_str() + "\n")
        sys.stderr.flush()
        sys.exit(1)
    except Exception:  # noqa: BLE001 - the guard reports every failure
        text = traceback.format_exc()
        for transform in transform_paths or []:
            text = transform(text)
        sys.stderr.write("UnsafeError:\n" + text)
        sys.stderr.flush()
        sys.exit(1)
