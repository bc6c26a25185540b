"""Ingests the publisher's embeddings file, when it was provided, into /output."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402

CSV_PATH = ROOT + "/input/embeddings"

# Without the optional dataset the output stays empty.
if os.path.isfile(CSV_PATH) and os.path.getsize(CSV_PATH) > 0:
    with catch_safe_error():
        vx.load_config(ROOT + "/input/lm_dcr_config.json")
        with spark_session(ROOT + "/scratch", name="MDCR",
                           config=vx.utils.get_spark_config([CSV_PATH])) as ss:
            vx.ingest_embeddings(output_dir=ROOT + "/output", ss=ss, csv_path=CSV_PATH,
                  temp_dir=ROOT + "/scratch")
