"""Fixtures of the shipped-script tests."""

import pytest

# The session-wide Spark session, the media insights entry unpacked from its
# archive and the package's modules from the source tree, for every module
# here that asks for them.
from media_fixtures import package, spark, vx  # noqa: F401


@pytest.fixture
def root(tmp_path):
    base = tmp_path / "root"
    for sub in ("input", "output", "scratch", "tmp"):
        (base / sub).mkdir(parents=True)
    return base
