"""Computes the population of publisher users that insights and models describe."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

MATCHING = ROOT + "/input/ingest_matching/matching.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/segments.parquet"
EMBEDDINGS = ROOT + "/input/ingest_embeddings/embeddings.parquet"


def main() -> None:
    files = [p for p in (MATCHING, SEGMENTS, EMBEDDINGS) if os.path.exists(p)]
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=files) as ss:
        vx.compute_relevant_users(
            ss=ss,
            paths=paths,
            matching_path=MATCHING,
            segments_path=SEGMENTS if os.path.exists(SEGMENTS) else None,
            embeddings_path=EMBEDDINGS if os.path.exists(EMBEDDINGS) else None,
        )


if __name__ == "__main__":
    with catch_safe_error():
        main()
