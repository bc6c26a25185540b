# The work of the Spark insights script of media insights rooms: v4 and v5
# differ only in whether the run may publish without the platform's result
# hash. The build puts this text in place of each script's import line
# (scripting/frame/).

import os
from typing import Any

RESULT_HASH_VARIABLE = "RESULT_HASH_HASH"
ROUND_FLOATS_TO = 3
MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE = 50
MIN_OVERLAP_SIZE_IN_STATISTICS = 150


def compute_insights(vx: Any, spark_session: Any, root: str, require_result_hash: bool) -> None:
    """The affinity of the matched users to the publisher's segments and
    demographics, noisy and thresholded. With `require_result_hash` the run
    stops when the platform set no result hash, so that the noise is always
    seeded from it: a repeated query then draws the same noise and cannot
    average it away."""
    overlap = root + "/input/overlap_basic/overlap.parquet"
    audiences = root + "/input/ingest_audiences/audiences.parquet"
    matching = root + "/input/ingest_matching/matching.parquet"
    segments = root + "/input/ingest_segments/segments.parquet"
    relevant_users = root + "/input/compute_relevant_users/relevant_users.parquet"
    demographics_file = root + "/input/ingest_demographics/demographics.parquet"
    demographics = demographics_file if os.path.exists(demographics_file) else None
    config = vx.load_config(root + "/input/lm_dcr_config.json")
    if not os.path.exists(segments):
        raise vx.MediaDcrError.from_safe(
            "Computation of data insights requires segments information")
    if require_result_hash and RESULT_HASH_VARIABLE not in os.environ:
        raise RuntimeError(f"The platform did not set {RESULT_HASH_VARIABLE}")
    inputs = [overlap, audiences, matching, segments, relevant_users]
    if demographics is not None:
        inputs.append(demographics)
    with spark_session(root + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config(inputs)) as ss:
        vx.compute_data_insights(ss, vx.NodePaths.under(root), vx.InsightsSettings(
            overlap_path=overlap,
            audiences_path=audiences,
            segments_path=segments,
            relevant_users_path=relevant_users,
            demographics_path=demographics,
            round_floats_to=ROUND_FLOATS_TO,
            min_postmatch_postround_segment_size=MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE,
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            add_noise=True,
            drop_na_segments=True,
            store_results_as_csv=False,
            hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
        ))
