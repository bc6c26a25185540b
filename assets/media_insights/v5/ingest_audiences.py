"""Ingests the advertiser's validated audiences into /output."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session

AUDIENCES_PATH = ROOT + "/input/audiences/dataset.parquet"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH])) as ss:
        vx.ingest_audiences(ss=ss, paths=vx.NodePaths.under(ROOT), path=AUDIENCES_PATH)
