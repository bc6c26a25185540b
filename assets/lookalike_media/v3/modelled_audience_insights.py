"""Insights into the modelled (activated) audiences.

Result: /output/segments.json, {"audiences": [...]}; each audience holds
"audience_type", "reach" and "aggregations"; each aggregation holds "id",
"aggregation" (a list of {"column", "possible_values"}), "audience_type",
"columns" (the aggregated column, then "affinity_ratio", "share_in_overlap",
"share_in_addressable_audience", "addressable_audience_size",
"count_users_overlap") and "rows" (values in column order).
"""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

DB_PATH = ROOT + "/output/db.db"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        demographics = ROOT + "/input/ingest_demographics/demographics.db"
        vx.prepare_advertiser_data_for_created_audiences(
            db_path=DB_PATH,
            paths=vx.NodePaths.under(ROOT),
            created_audiences_dir=ROOT + "/input/create_activated_audiences",
            created_audiences_config_path=ROOT
            + "/input/create_activated_audiences/activated_audience_users.json")
        vx.compute_data_insights(DB_PATH, vx.NodePaths.under(ROOT), vx.InsightsSettings(
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            demographics_path=demographics if os.path.isfile(demographics) else None,
            round_floats_to=3,
            min_postmatch_postround_segment_size=100,
            min_overlap_size_in_statistics=150,
            drop_na_segments=True,
            store_results_as_csv=False,
            add_noise=True))
    # Only the results leave the node, never the working database.
    if os.path.exists(DB_PATH):
        os.remove(DB_PATH)
