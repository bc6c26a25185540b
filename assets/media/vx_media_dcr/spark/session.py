"""The data-processing session of a computation, sized from its inputs."""

import contextlib
import glob
import os
from typing import Iterator, Sequence

from pyspark.sql import SparkSession

from ..common.paths import NodePaths
from .utils import get_spark_config


@contextlib.contextmanager
def spark_session(paths: NodePaths, input_files: Sequence[str],
                  name: str = "MDCR") -> Iterator[SparkSession]:
    """A Spark session with its scratch space in the node's, whose settings
    fit the largest of `input_files` (paths or glob patterns; those that
    match nothing are not counted)."""
    from quillmoor_util.spark import spark_session as open_session

    found = []
    for pattern in input_files:
        found.extend(sorted(glob.glob(pattern)) if glob.has_magic(pattern) else [pattern])
    found = [p for p in found if os.path.exists(p)]
    config = get_spark_config(found) if found else None
    with open_session(paths.temp_dir, name=name, input_files=list(input_files), config=config) as ss:
        yield ss
