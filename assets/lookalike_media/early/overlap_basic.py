"""Compute overlap between publisher and advertiser users.

Output files:
- /output/overlap.db"""

import os

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


AUDIENCES_DB = ROOT + "/input/ingest_audiences/audiences.db"
MATCHING_DB = ROOT + "/input/ingest_matching/matching.db"

if __name__ == "__main__":
    with catch_safe_error():
        vx.overlap.compute_overlap(
            ROOT + "/output/overlap.db",
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            audiences_path=AUDIENCES_DB,
            matching_path=MATCHING_DB,
            output_dir=ROOT + "/output")
