"""Computes the population of publisher users: the distinct users of the
embeddings when the publisher gave them, otherwise of the segments."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session



def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


SEGMENTS_PATH = present(ROOT + "/input/ingest_segments/segments.parquet")
EMBEDDINGS_PATH = present(ROOT + "/input/ingest_embeddings/embeddings.parquet")

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    inputs = [p for p in (SEGMENTS_PATH, EMBEDDINGS_PATH) if p is not None]
    if not inputs:
        # Neither dataset: the package refuses with its own message, and no
        # Spark session is needed for that.
        vx.compute_relevant_users(ss=None, paths=vx.NodePaths.under(ROOT), segments_path=None,
                                  embeddings_path=None)
    else:
        with spark_session(ROOT + "/scratch", name="MDCR",
                           config=vx.utils.get_spark_config(inputs)) as ss:
            vx.compute_relevant_users(ss=ss, paths=vx.NodePaths.under(ROOT),
                                      segments_path=SEGMENTS_PATH,
                                      embeddings_path=EMBEDDINGS_PATH)
