"""Selects the publisher's users worth scoring."""

import os

from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    embeddings = ROOT + "/input/ingest_embeddings/embeddings.db"
    use_embeddings = os.path.isfile(embeddings)
    with catch_safe_error():
        vx.compute_relevant_users(
            db_path=ROOT + "/output/relevant_users.db",
            output_dir=ROOT + "/output",
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            embeddings_path=embeddings if use_embeddings else None)
