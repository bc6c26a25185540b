"""Prepares the training data and scores every relevant user for likeness to the seed audiences."""

import os

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


MATCHING_DB = ROOT + "/input/ingest_matching/matching.db"
#@ include lookalike_media/early/parts/score_users.py
