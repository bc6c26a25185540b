# ruff: noqa: F821
# The work of the score_users script of the early lookalike rooms; the
# script that includes it defines ROOT, vx, catch_safe_error and the paths of
# the ingested matching data (and audiences) it reads.
from vx_media_dcr.sqlite.db import scratch

DB_PATH = ROOT + "/output/db.db"
DEMOGRAPHICS_DATASET_PATH = ROOT + "/input/ingest_demographics/demographics.db"
EMBEDDINGS_DATASET_PATH = ROOT + "/input/ingest_embeddings/embeddings.db"

if __name__ == "__main__":
    use_demographics = os.path.isfile(DEMOGRAPHICS_DATASET_PATH)
    use_embeddings = os.path.isfile(EMBEDDINGS_DATASET_PATH)
    with scratch(DB_PATH), catch_safe_error():
        vx.score_users(
            DB_PATH,
            output_dir=ROOT + "/output",
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            segments_path=ROOT + "/input/ingest_segments/segments.db",
            matching_db_path=MATCHING_DB,
            embeddings_path=EMBEDDINGS_DATASET_PATH if use_embeddings else None,
            demographics_path=DEMOGRAPHICS_DATASET_PATH if use_demographics else None,
            merged_db_path=ROOT + "/input/overlap_basic/overlap.db")
