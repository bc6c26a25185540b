# The work of the two insights scripts of lookalike rooms of compute v1 to v3,
# which differ between versions only in how counts are made private. The
# build puts this text in place of each script's import line
# (scripting/frame/), after the frame that unpacks the package.

import os
from typing import Optional

from vx_media_dcr import lookalike as vx


def _database(root: str) -> str:
    return root + "/output/db.db"


def _settings(root: str, round_counts_to: Optional[int], add_noise: bool,
              matching_path: Optional[str] = None) -> "vx.InsightsSettings":
    demographics = root + "/input/ingest_demographics/demographics.db"
    return vx.InsightsSettings(
        matching_path=matching_path,
        segments_path=root + "/input/ingest_segments/segments.db",
        relevant_users_path=root + "/input/compute_relevant_users/relevant_users.db",
        demographics_path=demographics if os.path.isfile(demographics) else None,
        round_counts_to=round_counts_to,
        round_floats_to=3,
        min_postmatch_postround_segment_size=100,
        min_overlap_size_in_statistics=150,
        drop_na_segments=True,
        store_results_as_csv=False,
        add_noise=add_noise)


def _remove_database(root: str) -> None:
    if os.path.exists(_database(root)):
        os.remove(_database(root))


def overlap_insights(root: str, round_counts_to: Optional[int], add_noise: bool) -> None:
    """Insights of the advertiser's audiences among the publisher's users."""
    try:
        vx.init_from_path(root + "/input/lm_dcr_config.json")
        vx.prepare_advertiser_data(db_path=_database(root),
                                   audiences_path=root + "/input/ingest_audiences/audiences.db")
        vx.compute_data_insights(_database(root), vx.NodePaths.under(root), _settings(
            root, round_counts_to, add_noise, matching_path=root + "/input/ingest_matching/matching.db"))
    finally:
        # Only the results leave the node, never the working database, and
        # not after a failure either.
        _remove_database(root)


def modelled_audience_insights(root: str, round_counts_to: Optional[int], add_noise: bool) -> None:
    """Insights of the lookalike audiences the advertiser activated."""
    try:
        vx.init_from_path(root + "/input/lm_dcr_config.json")
        vx.prepare_advertiser_data_for_created_audiences(
            db_path=_database(root),
            paths=vx.NodePaths.under(root),
            created_audiences_dir=root + "/input/create_activated_audiences",
            created_audiences_config_path=root
            + "/input/create_activated_audiences/activated_audience_users.json")
        vx.compute_data_insights(_database(root), vx.NodePaths.under(root),
                                 _settings(root, round_counts_to, add_noise))
    finally:
        _remove_database(root)
