"""The data-processing session of a computation, sized from its inputs."""

import contextlib
import glob
import os

from .utils import get_spark_config

# Tests run the package inside a temporary root; in the enclave this is empty.
_ROOT = os.environ.get("TZR_TEST_ROOT", "")


@contextlib.contextmanager
def spark_session(input_files, name="MDCR"):
    """A Spark session whose settings fit the largest of `input_files`
    (paths or glob patterns; those that match nothing are not counted)."""
    from quillmoor_util.spark import spark_session as open_session

    paths = []
    for pattern in input_files:
        paths.extend(sorted(glob.glob(pattern)) if glob.has_magic(pattern) else [pattern])
    paths = [p for p in paths if os.path.exists(p)]
    config = get_spark_config(paths) if paths else None
    with open_session(os.environ.get("TZR_TEST_ROOT", _ROOT) + "/scratch", name=name,
                      input_files=list(input_files), config=config) as ss:
        yield ss
