"""Computes the audience insights: the affinity of the matched users to the
publisher's segments and demographics, noisy and thresholded.

A v4 room runs v5's computation, but its insights are published only with
noise seeded from the run's result hash, which the platform sets: a repeated
query then draws the same noise and cannot average it away. Without the hash
the run stops instead of drawing fresh noise."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session


def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


RESULT_HASH_VARIABLE = "RESULT_HASH_HASH"
ROUND_FLOATS_TO = 3
MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE = 50
MIN_OVERLAP_SIZE_IN_STATISTICS = 150

OVERLAP_PATH = ROOT + "/input/overlap_basic/overlap.parquet"
AUDIENCES_PATH = ROOT + "/input/ingest_audiences/audiences.parquet"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"
SEGMENTS_PATH = ROOT + "/input/ingest_segments/segments.parquet"
RELEVANT_USERS_PATH = ROOT + "/input/compute_relevant_users/relevant_users.parquet"
DEMOGRAPHICS_PATH = present(ROOT + "/input/ingest_demographics/demographics.parquet")

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    if not os.path.exists(SEGMENTS_PATH):
        raise vx.MediaDcrError.from_safe(
            "Computation of data insights requires segments information")
    if RESULT_HASH_VARIABLE not in os.environ:
        raise RuntimeError(f"The platform did not set {RESULT_HASH_VARIABLE}")
    inputs = [OVERLAP_PATH, AUDIENCES_PATH, MATCHING_PATH, SEGMENTS_PATH, RELEVANT_USERS_PATH]
    if DEMOGRAPHICS_PATH is not None:
        inputs.append(DEMOGRAPHICS_PATH)
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config(inputs)) as ss:
        vx.compute_data_insights(ss, vx.NodePaths.under(ROOT), vx.InsightsSettings(
            overlap_path=OVERLAP_PATH,
            audiences_path=AUDIENCES_PATH,
            segments_path=SEGMENTS_PATH,
            relevant_users_path=RELEVANT_USERS_PATH,
            demographics_path=DEMOGRAPHICS_PATH,
            round_floats_to=ROUND_FLOATS_TO,
            min_postmatch_postround_segment_size=MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE,
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            add_noise=True,
            drop_na_segments=True,
            store_results_as_csv=False,
            hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
        ))
