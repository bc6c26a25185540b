"""Overlap insights between the advertiser's audiences and the publisher's users."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

DB_PATH = ROOT + "/output/db.db"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        demographics = ROOT + "/input/ingest_demographics/demographics.db"
        vx.prepare_advertiser_data(db_path=DB_PATH,
                                   audiences_path=ROOT + "/input/ingest_audiences/audiences.db")
        vx.compute_data_insights(DB_PATH, vx.NodePaths.under(ROOT), vx.InsightsSettings(
                matching_path=ROOT + "/input/ingest_matching/matching.db",
                segments_path=ROOT + "/input/ingest_segments/segments.db",
                relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
                demographics_path=demographics if os.path.isfile(demographics) else None,
                round_counts_to=100,
                round_floats_to=3,
                min_postmatch_postround_segment_size=100,
                min_overlap_size_in_statistics=150,
                drop_na_segments=True,
                store_results_as_csv=False,
                add_noise=False))
    # Only the results leave the node, never the working database.
    if os.path.exists(DB_PATH):
        os.remove(DB_PATH)
