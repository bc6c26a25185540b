"""The training data of the lookalike model."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx
from vx_media_dcr.sqlite.db import scratch

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

def optional(path):
    return path if os.path.isfile(path) else None


if __name__ == "__main__":
    with scratch(ROOT + "/output/db.db"), catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.prepare_training_data(ROOT + "/output/db.db", vx.NodePaths.under(ROOT), vx.TrainingDataSettings(
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            matching_path=ROOT + "/input/ingest_matching/matching.db",
            overlap_path=ROOT + "/input/overlap_basic/overlap.db",
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            embeddings_path=optional(ROOT + "/input/ingest_embeddings/embeddings.db"),
            demographics_path=optional(ROOT + "/input/ingest_demographics/demographics.db")))
