"""Fixtures of the shipped-script tests."""

import pytest


@pytest.fixture
def root(tmp_path):
    base = tmp_path / "root"
    for sub in ("input", "output", "scratch", "tmp"):
        (base / sub).mkdir(parents=True)
    return base
