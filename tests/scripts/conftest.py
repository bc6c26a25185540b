"""Fixtures of the shipped-script tests."""

import pytest

# The session-wide Spark session, the media insights entry unpacked from its
# archive and the package's modules from the source tree, for every module
# here that asks for them.
from media_fixtures import package, spark, vx  # noqa: F401
from script_helpers import container_root


@pytest.fixture
def root(tmp_path):
    return container_root(tmp_path)
