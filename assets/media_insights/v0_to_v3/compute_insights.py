"""Computes the audience insights: the affinity of the matched users to the
publisher's segments and demographics, noisy and thresholded.

Rooms of compute version v0 have no "hideAbsoluteValuesFromInsights" in
their configuration, which then reads as false: they show every value."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx
from vx_media_dcr.sqlite.db import scratch


def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


ROUND_FLOATS_TO = 3
MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE = 100
MIN_OVERLAP_SIZE_IN_STATISTICS = 150

DB_PATH = ROOT + "/output/db.db"
SEGMENTS_PATH = ROOT + "/input/ingest_segments/segments.db"

with scratch(DB_PATH), catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    if not os.path.exists(SEGMENTS_PATH):
        raise vx.MediaDcrError.from_safe(
            "Computation of data insights requires segments information")
    vx.compute_data_insights(vx.NodePaths.under(ROOT), vx.InsightsInputs(
        db_path=DB_PATH,
        overlap_path=ROOT + "/input/overlap_basic/overlap.db",
        audiences_path=ROOT + "/input/ingest_audiences/audiences.db",
        matching_path=ROOT + "/input/ingest_matching/matching.db",
        segments_path=SEGMENTS_PATH,
        relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
        demographics_path=present(ROOT + "/input/ingest_demographics/demographics.db"),
        round_floats_to=ROUND_FLOATS_TO,
        min_postmatch_postround_segment_size=MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE,
        min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
        add_noise=True,
        drop_na_segments=True,
        store_results_as_csv=False,
        hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
    ))
