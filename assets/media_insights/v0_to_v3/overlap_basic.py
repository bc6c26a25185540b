"""Matches the advertiser's audiences with the publisher's users: writes
/output/overlap.db (the matched users and the noisy, thresholded overlap
statistics) and /output/overlap.json.

Rooms of compute version v0 have no "hideAbsoluteValuesFromInsights" in
their configuration, which then reads as false: they show every value."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

MIN_OVERLAP_SIZE_IN_STATISTICS = 150

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.overlap_basic(
        db_path=ROOT + "/output/overlap.db",
        paths=vx.NodePaths.under(ROOT),
        audiences_path=ROOT + "/input/ingest_audiences/audiences.db",
        matching_path=ROOT + "/input/ingest_matching/matching.db",
        min_overlap_size_in_statistics=MIN_OVERLAP_SIZE_IN_STATISTICS,
        add_noise=True,
        hide_absolute_values_from_insights=config.hide_absolute_values_from_insights,
    )
