"""Ingests the advertiser's validated audiences into /output."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402

AUDIENCES_PATH = ROOT + "/input/audiences/dataset.parquet"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH])) as ss:
        vx.ingest_audiences(output_dir=ROOT + "/output", ss=ss, path=AUDIENCES_PATH,
                            temp_dir=ROOT + "/scratch")
