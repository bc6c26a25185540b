# The work of the insights script of audience builder rooms, whichever
# version: the versions differ in the entry module they call (`vx`) and where
# the publisher's datasets lie. The build puts this text in place of each
# script's import line (scripting/frame/).

import os
from typing import Any


def compute_insights(vx: Any, root: str, segments: str, demographics: str) -> None:
    """Insights of the overlap against the publisher's population."""
    config = vx.load_config(root + "/input/config.json")
    use_demographics = os.path.exists(demographics)
    if not os.path.exists(segments):
        raise vx.MediaDcrError.from_safe(
            "Computation of data insights requires segments information")
    files = [segments] + ([demographics] if use_demographics else [])
    paths = vx.NodePaths.under(root)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.compute_data_insights(ss, paths, vx.AudienceInsightsSettings(
            overlap_path=root + "/input/compute_overlap/overlap.parquet",
            segments_path=segments,
            relevant_users_path=root + "/input/compute_relevant_users/relevant_users.parquet",
            demographics_path=demographics if use_demographics else None,
            round_floats_to=vx.ROUND_FLOATS_TO,
            audience_rounding_factor=vx.rounding.AUDIENCE_ROUNDING,
            segment_rounding_factor=vx.rounding.SEGMENT_ROUNDING,
            add_noise=True,
            drop_na_segments=True,
            store_results_as_csv=False,
            hide_absolute_values_from_insights=config.enable_hide_absolute_audience_sizes,
        ))
