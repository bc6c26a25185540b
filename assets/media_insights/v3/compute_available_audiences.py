"""Lists the audiences the advertiser may activate, per activation scheme the
room offers, in /output/available_audiences.json."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.compute_available_audiences(
        vx.NodePaths.under(ROOT),
        scored_users_dir=ROOT + "/input/score_users" if config.enable_lookalike else None,
        overlap_path=(ROOT + "/input/overlap_basic/overlap.db"
                      if config.enable_retargeting or config.enable_exclusion_targeting
                      else None),
        matching_path=(ROOT + "/input/ingest_matching/matching.db"
                       if config.enable_exclusion_targeting else None),
        enable_lookalike=config.enable_lookalike,
        enable_retargeting=config.enable_retargeting,
        enable_exclusion_targeting=config.enable_exclusion_targeting,
    )
