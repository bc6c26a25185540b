# The work of the training data script of audience builder rooms, whichever
# version: the versions differ in the entry module they call (`vx`) and where
# the publisher's datasets lie. The build puts this text in place of each
# script's import line (scripting/frame/).

import os
from typing import Any


def prepare_user_data(vx: Any, root: str, matching: str, segments: str, demographics: str) -> None:
    """The training data of the lookalike models, from the datasets present."""
    embeddings = root + "/input/ingest_embeddings/embeddings.parquet"
    relevant_users = root + "/input/compute_relevant_users/relevant_users.parquet"
    overlap_dir = root + "/input/compute_overlap"
    has_demographics, has_embeddings, has_segments = (
        os.path.exists(demographics), os.path.exists(embeddings), os.path.exists(segments))
    vx.load_config(root + "/input/config.json")
    files = [relevant_users, overlap_dir + "/overlap.parquet", matching]
    files += [p for p, present in ((embeddings, has_embeddings), (demographics, has_demographics),
                                   (segments, has_segments)) if present]
    paths = vx.NodePaths.under(root)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.prepare_training_data(ss, paths, vx.UserDataSettings(
            relevant_users_path=relevant_users,
            segments_file=segments,
            matching_file=matching,
            overlap_dir=overlap_dir,
            embeddings_file=embeddings if has_embeddings else None,
            demographics_file=demographics if has_demographics else None,
        ))
