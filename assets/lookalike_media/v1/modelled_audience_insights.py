"""Insights into the modelled (activated) audiences.

Result: /output/segments.json, {"audiences": [...]}; each audience holds
"audience_type", "reach" and "aggregations"; each aggregation holds "id",
"aggregation" (a list of {"column", "possible_values"}), "audience_type",
"columns" (the aggregated column, then "affinity_ratio", "share_in_overlap",
"share_in_addressable_audience", "addressable_audience_size",
"count_users_overlap") and "rows" (values in column order).
"""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from shared_insights import modelled_audience_insights  #@ include lookalike_media/shared_insights.py

if __name__ == "__main__":
    with catch_safe_error():
        modelled_audience_insights(ROOT, round_counts_to=100, add_noise=False)
