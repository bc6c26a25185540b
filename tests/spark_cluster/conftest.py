"""Fixtures of the cluster tests: a Spark standalone cluster of two workers
with two cores each, started on 127.0.0.1 for the test run and stopped
after; the media package unpacked from its packed archive; a generated room."""

import importlib.util
import io
import os
import sys
import tarfile
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "scripts"))

_missing = [name for name in ("pyspark", "pyarrow", "pandas") if importlib.util.find_spec(name) is None]
if _missing and os.environ.get("CI"):
    raise RuntimeError(f"{', '.join(_missing)} not installed (tests/scripts_requirements.txt lists them)")
needs_spark = pytest.mark.skipif(bool(_missing), reason="pyspark, pyarrow or pandas is not installed")


@pytest.fixture(scope="session")
def cluster(tmp_path_factory):
    from standalone import StandaloneCluster

    with StandaloneCluster(tmp_path_factory.mktemp("cluster"), workers=2, worker_cores=2,
                           worker_memory="768m") as started:
        yield started


@pytest.fixture(scope="session")
def package(tmp_path_factory):
    """The folder holding the package as the build packs it."""
    from media_fixtures import package_archive

    folder = tmp_path_factory.mktemp("package")
    with tarfile.open(fileobj=io.BytesIO(package_archive())) as archive:
        archive.extractall(folder, filter="data")
    return folder


@pytest.fixture(scope="session")
def room(tmp_path_factory):
    from media_room import write_room

    folder = tmp_path_factory.mktemp("room")
    return write_room(folder)
