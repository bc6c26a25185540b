# The work of the SQLite training data script of media insights rooms v0 to
# v3: the versions differ in the entry module they call (`vx`), whose
# "scopes.json" keeps its version's key order. The build puts this text in
# place of each script's import line (scripting/frame/).

import os
from typing import Any


def prepare_training_data(vx: Any, root: str) -> None:
    """One CSV file of training data per scope, and their description."""
    db_path = root + "/output/db.db"
    embeddings = root + "/input/ingest_embeddings/embeddings.db"
    demographics = root + "/input/ingest_demographics/demographics.db"
    vx.load_config(root + "/input/lm_dcr_config.json")
    vx.prepare_training_data(vx.NodePaths.under(root), vx.TrainingDataInputs(
        db_path=db_path,
        relevant_users_path=root + "/input/compute_relevant_users/relevant_users.db",
        segments_file=root + "/input/ingest_segments/segments.db",
        matching_db_path=root + "/input/ingest_matching/matching.db",
        embeddings_file=embeddings if os.path.exists(embeddings) else None,
        demographics_file=demographics if os.path.exists(demographics) else None,
        merged_db_path=root + "/input/overlap_basic/overlap.db",
    ))
