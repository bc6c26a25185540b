"""Matches the advertiser's audiences with the publisher's users and writes the
matched users and the (noisy, thresholded) overlap statistics."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session


MIN_OVERLAP_SIZE_IN_STATISTICS = 150
AUDIENCES_PATH = ROOT + "/input/ingest_audiences/audiences.parquet"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH, MATCHING_PATH])) as ss:
        vx.overlap_basic(ss, vx.NodePaths.under(ROOT), vx.OverlapSettings(
            matching_path=MATCHING_PATH,
            audiences_path=AUDIENCES_PATH,
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            add_noise=True,
            hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
        ))
