"""Matches the advertiser's audiences with the publisher's users and writes the
matched users and the (noisy, thresholded) overlap statistics."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402


MIN_OVERLAP_SIZE_IN_STATISTICS = 150
AUDIENCES_PATH = ROOT + "/input/ingest_audiences/audiences.parquet"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([AUDIENCES_PATH, MATCHING_PATH])) as ss:
        vx.overlap_basic(
            ss=ss,
            matching_path=MATCHING_PATH,
            audiences_path=AUDIENCES_PATH,
            min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
            output_dir=ROOT + "/output",
            temp_dir=ROOT + "/scratch",
            add_noise=True,
            hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
        )
