"""Ingests the publisher's embeddings, when given, as Parquet."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

EMBEDDINGS = ROOT + "/input/embeddings"


def main():
    # The embeddings are not validated in the room, which does not know how
    # many embedding columns they have: their data lab validated them.
    if not os.path.exists(EMBEDDINGS) or os.path.getsize(EMBEDDINGS) == 0:
        return
    vx.load_config(ROOT + "/input/config.json")
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[EMBEDDINGS]) as ss:
        vx.ingest_embeddings(ss=ss, paths=paths, csv_path=EMBEDDINGS)


if __name__ == "__main__":
    with catch_safe_error():
        main()
