"""Fixtures of the shipped-script tests."""

import pytest

# The session-wide Spark session and the media insights entry unpacked from
# its archive, for every module here that asks for them.
from media_fixtures import spark, vx  # noqa: F401


@pytest.fixture
def root(tmp_path):
    base = tmp_path / "root"
    for sub in ("input", "output", "scratch", "tmp"):
        (base / sub).mkdir(parents=True)
    return base
