"""Ingests the advertiser's validated audiences into a database in /output,
with the ingestion report."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.ingest_audiences(output_dir=ROOT + "/output",
                            csv_path=ROOT + "/input/audiences/dataset.csv")
