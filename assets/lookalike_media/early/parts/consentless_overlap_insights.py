# ruff: noqa: F821
# The work of the consentless_overlap_insights script of the early lookalike rooms; the
# script that includes it defines ROOT, vx, catch_safe_error, the paths of
# the ingested matching data (and audiences) it reads, and
# MIN_OVERLAP_SIZE_IN_STATISTICS (0: every audience gets statistics).
from vx_media_dcr.sqlite.db import scratch

OUTPUT_DIR = ROOT + "/output"
DB_PATH = ROOT + "/output/db.db"
ROUND_FLOATS_TO = 3
ROUND_COUNTS_TO = 100
MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE = 100

if __name__ == "__main__":
    with scratch(DB_PATH), catch_safe_error():
        demographics = ROOT + "/input/ingest_demographics/demographics.db"
        use_demographics = os.path.isfile(demographics)
        vx.prepare_advertiser_data(db_path=DB_PATH, output_dir=OUTPUT_DIR,
                                   audiences_path=AUDIENCES_DB)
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
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            drop_na_segments=True,
            store_results_as_csv=False)
