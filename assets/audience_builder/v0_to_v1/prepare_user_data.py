"""Prepares the training data of the lookalike models."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

DEMOGRAPHICS = ROOT + "/input/ingest_demographics/demographics.parquet"
EMBEDDINGS = ROOT + "/input/ingest_embeddings/embeddings.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/segments.parquet"
MATCHING = ROOT + "/input/ingest_matching/matching.parquet"
RELEVANT_USERS = ROOT + "/input/compute_relevant_users/relevant_users.parquet"
OVERLAP_DIR = ROOT + "/input/compute_overlap"
OVERLAP = OVERLAP_DIR + "/overlap.parquet"


def main(has_demographics: bool, has_embeddings: bool, has_segments: bool) -> None:
    vx.load_config(ROOT + "/input/config.json")
    files = [RELEVANT_USERS, OVERLAP, MATCHING]
    files += [p for p, present in ((EMBEDDINGS, has_embeddings), (DEMOGRAPHICS, has_demographics),
                                   (SEGMENTS, has_segments)) if present]
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.prepare_training_data(ss, paths, vx.UserDataSettings(
            relevant_users_path=RELEVANT_USERS,
            segments_file=SEGMENTS,
            matching_file=MATCHING,
            overlap_dir=OVERLAP_DIR,
            embeddings_file=EMBEDDINGS if has_embeddings else None,
            demographics_file=DEMOGRAPHICS if has_demographics else None,
        ))


if __name__ == "__main__":
    present = (os.path.exists(DEMOGRAPHICS), os.path.exists(EMBEDDINGS), os.path.exists(SEGMENTS))
    with catch_safe_error():
        main(*present)
