"""Joins the publisher's matching data with the ingested audiences."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.ingest_matching(output_dir=ROOT + "/output",
                           audiences_db_path=ROOT + "/input/ingest_audiences/audiences.db",
                           matching_csv_path=ROOT + "/input/matching")
