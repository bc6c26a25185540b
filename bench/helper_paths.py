"""Imported first by the benchmarks that build their rooms with the tests'
document helpers: puts tests/ (the helpers every room kind shares) and each
room kind's test folder on sys.path, once. The folders' module names are
unique across tests/, so their order does not matter."""

import pathlib
import sys

TESTS = pathlib.Path(__file__).resolve().parents[1] / "tests"
BENCH = pathlib.Path(__file__).resolve().parent

for folder in (TESTS / "data_science", TESTS / "media_insights", TESTS / "audience_builder",
               TESTS / "lookalike_media", TESTS / "data_lab", TESTS, BENCH):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))
