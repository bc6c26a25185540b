"""Ingests the publisher's segments into a database in /output."""

#@ frame
from vx_media_dcr import lookalike as vx  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        vx.init_from_path(CONFIG_PATH)
        vx.ingest_segments(output_dir=ROOT + "/output", csv_path=ROOT + "/input/segments")
