"""Computes the insights of the overlap against the publisher's population."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

SEGMENTS = ROOT + "/input/ingest_segments/segments.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/demographics.parquet"


def main() -> None:
    config = vx.load_config(ROOT + "/input/config.json")
    use_demographics = os.path.exists(DEMOGRAPHICS)
    if not os.path.exists(SEGMENTS):
        raise vx.MediaDcrError.from_safe(
            "Computation of data insights requires segments information")
    files = [SEGMENTS] + ([DEMOGRAPHICS] if use_demographics else [])
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.compute_data_insights(ss, paths, vx.AudienceInsightsSettings(
            overlap_path=ROOT + "/input/compute_overlap/overlap.parquet",
            segments_path=SEGMENTS,
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.parquet",
            demographics_path=DEMOGRAPHICS if use_demographics else None,
            round_floats_to=vx.ROUND_FLOATS_TO,
            audience_rounding_factor=vx.rounding.AUDIENCE_ROUNDING,
            segment_rounding_factor=vx.rounding.SEGMENT_ROUNDING,
            add_noise=True,
            drop_na_segments=True,
            store_results_as_csv=False,
            hide_absolute_values_from_insights=config.enable_hide_absolute_audience_sizes,
        ))


if __name__ == "__main__":
    with catch_safe_error():
        main()
