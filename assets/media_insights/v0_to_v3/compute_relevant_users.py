"""Computes the population of publisher users: the distinct users of the
embeddings when the publisher gave them, otherwise of the segments."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx


def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


SEGMENTS_PATH = present(ROOT + "/input/ingest_segments/segments.db")
EMBEDDINGS_PATH = present(ROOT + "/input/ingest_embeddings/embeddings.db")

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.compute_relevant_users(db_path=ROOT + "/output/relevant_users.db",
                              paths=vx.NodePaths.under(ROOT),
                              segments_path=SEGMENTS_PATH,
                              embeddings_path=EMBEDDINGS_PATH)
