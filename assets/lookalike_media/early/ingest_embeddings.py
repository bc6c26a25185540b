"""Ingests the publisher's embeddings, when uploaded, into a database in /output."""

import os

from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        # Not validated in this room: the number of embedding columns varies,
        # and the data lab that prepared the file validated it.
        EMBEDDINGS_PATH = ROOT + "/input/embeddings"
        if os.path.isfile(EMBEDDINGS_PATH) and os.path.getsize(EMBEDDINGS_PATH) > 0:
            vx.ingest_embeddings(output_dir=ROOT + "/output", csv_path=EMBEDDINGS_PATH)
