"""The users of a requested audience."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

OVERLAP = ROOT + "/input/compute_overlap/overlap.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
DEMOGRAPHICS = ROOT + "/input/ingest_demographics/dataset.parquet"
RELEVANT_USERS = ROOT + "/input/compute_relevant_users/relevant_users.parquet"


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/generate_audience.json")
    if not config.enable_rulebased and requested_audience.is_target_audience_rule_based:
        raise vx.MediaDcrError.from_safe(
            "Target audience is rule-based, but rule-based audiences are not allowed in this DCR")
    files = [p for p in (OVERLAP, SEGMENTS, DEMOGRAPHICS, RELEVANT_USERS) if os.path.exists(p)]
    with vx.spark_session(input_files=files) as ss:
        vx.create_audience_user_list(
            requested_audience=requested_audience,
            overlap_path=OVERLAP,
            demographics_path=DEMOGRAPHICS,
            segments_path=SEGMENTS,
            relevant_users_path=RELEVANT_USERS,
            output_dir=ROOT + "/output",
            temp_dir=ROOT + "/scratch",
            ss=ss,
        )


if __name__ == "__main__":
    with catch_safe_error():
        main()
