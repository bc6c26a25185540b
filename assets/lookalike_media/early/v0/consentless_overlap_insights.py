"""Overlap insights between the advertiser's audiences and the publisher's
users. Every audience gets statistics, however small its overlap; only the
segments below MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE are left out."""

import os

from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


OUTPUT_DIR = ROOT + "/output"
DB_PATH = ROOT + "/output/db.db"
# One database holds both the audiences and the matching data.
MATCHING_DB = ROOT + "/input/ingest_matching_info/matching.db"
ROUND_FLOATS_TO = 3
ROUND_COUNTS_TO = 100
MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE = 100

if __name__ == "__main__":
    with catch_safe_error():
        demographics = ROOT + "/input/ingest_demographics/demographics.db"
        use_demographics = os.path.isfile(demographics)
        vx.prepare_advertiser_data(db_path=DB_PATH, output_dir=OUTPUT_DIR,
                                   audiences_path=MATCHING_DB)
        vx.compute_data_insights(
            db_path=DB_PATH,
            output_dir=OUTPUT_DIR,
            matching_path=MATCHING_DB,
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            demographics_path=demographics if use_demographics else None,
            round_counts_to=ROUND_COUNTS_TO,
            round_floats_to=ROUND_FLOATS_TO,
            min_postmatch_postround_segment_size=MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE,
            drop_na_segments=True,
            store_results_as_csv=False)
    # Only the results leave the node, never the working database.
    if os.path.exists(DB_PATH):
        os.remove(DB_PATH)
