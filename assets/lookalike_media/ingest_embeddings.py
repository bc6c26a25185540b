"""Ingests the publisher's embeddings, when provided, into a database in /output."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        # Not validated in the room: the number of embedding columns is not
        # known here, and the data lab validated the file already.
        if os.path.isfile(ROOT + "/input/embeddings") and os.path.getsize(ROOT + "/input/embeddings") > 0:
            vx.init_from_path(CONFIG_PATH)
            vx.ingest_embeddings(vx.NodePaths.under(ROOT), csv_path=ROOT + "/input/embeddings")
