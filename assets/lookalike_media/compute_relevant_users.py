"""Selects the publisher's users worth scoring."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        embeddings = ROOT + "/input/ingest_embeddings/embeddings.db"
        vx.compute_relevant_users(
            vx.NodePaths.under(ROOT),
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            embeddings_path=embeddings if os.path.isfile(embeddings) else None)
