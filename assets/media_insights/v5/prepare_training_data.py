"""Builds the lookalike models' training data: one row per relevant publisher
user with its features, its audience labels and whether it is matchable."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session



def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


RELEVANT_USERS_PATH = ROOT + "/input/compute_relevant_users/relevant_users.parquet"
OVERLAP_PATH = ROOT + "/input/overlap_basic/overlap.parquet"
OVERLAP_STATISTICS_PATH = ROOT + "/input/overlap_basic/overlap.json"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"
SEGMENTS_PATH = ROOT + "/input/ingest_segments/segments.parquet"
EMBEDDINGS_PATH = present(ROOT + "/input/ingest_embeddings/embeddings.parquet")
DEMOGRAPHICS_PATH = present(ROOT + "/input/ingest_demographics/demographics.parquet")

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    inputs = [p for p in (RELEVANT_USERS_PATH, OVERLAP_PATH, MATCHING_PATH, SEGMENTS_PATH,
                          EMBEDDINGS_PATH, DEMOGRAPHICS_PATH) if p is not None and os.path.exists(p)]
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config(inputs)) as ss:
        vx.prepare_training_data(ss, vx.NodePaths.under(ROOT), vx.TrainingDataSettings(
            overlap_file=OVERLAP_PATH,
            overlap_statistics_file=OVERLAP_STATISTICS_PATH,
            relevant_users_path=RELEVANT_USERS_PATH,
            matching_file=MATCHING_PATH,
            segments_file=present(SEGMENTS_PATH),
            demographics_file=DEMOGRAPHICS_PATH,
            embeddings_file=EMBEDDINGS_PATH,
        ))
