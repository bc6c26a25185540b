"""Writes the lookalike models' training data, one CSV file per scope, and
its description "scopes.json" (in the key order of the rooms before version
3: the users' total first)."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx


def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


DB_PATH = ROOT + "/output/db.db"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.prepare_training_data(vx.NodePaths.under(ROOT), vx.TrainingDataInputs(
        db_path=DB_PATH,
        relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
        segments_file=ROOT + "/input/ingest_segments/segments.db",
        matching_db_path=ROOT + "/input/ingest_matching/matching.db",
        embeddings_file=present(ROOT + "/input/ingest_embeddings/embeddings.db"),
        demographics_file=present(ROOT + "/input/ingest_demographics/demographics.db"),
        merged_db_path=ROOT + "/input/overlap_basic/overlap.db",
    ))
# The scratch database is no part of the result.
if os.path.exists(DB_PATH):
    os.remove(DB_PATH)
