"""Overlap insights between the advertiser's audiences and the publisher's users."""

import os

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


AUDIENCES_DB = ROOT + "/input/ingest_audiences/audiences.db"
MATCHING_DB = ROOT + "/input/ingest_matching/matching.db"
#@ include lookalike_media/early/parts/consentless_overlap_insights.py
