# The work of the population script of audience builder rooms, whichever
# version: the versions differ in the entry module they call (`vx`) and where
# the publisher's datasets lie. The build puts this text in place of each
# script's import line (scripting/frame/).

import os
from typing import Any


def compute_relevant_users(vx: Any, root: str, matching: str, segments: str) -> None:
    """The publisher users that insights and models describe."""
    embeddings = root + "/input/ingest_embeddings/embeddings.parquet"
    files = [p for p in (matching, segments, embeddings) if os.path.exists(p)]
    paths = vx.NodePaths.under(root)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.compute_relevant_users(
            ss=ss,
            paths=paths,
            matching_path=matching,
            segments_path=segments if os.path.exists(segments) else None,
            embeddings_path=embeddings if os.path.exists(embeddings) else None,
        )
