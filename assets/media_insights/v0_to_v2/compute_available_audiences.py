"""Lists the audiences the advertiser may activate (lookalike, then
retargeting) in /output/available_audiences.json."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.compute_available_audiences(
        vx.NodePaths.under(ROOT),
        scored_users_dir=ROOT + "/input/score_users" if config.enable_lookalike else None,
        overlap_path=ROOT + "/input/overlap_basic/overlap.db" if config.enable_retargeting else None,
        enable_lookalike=config.enable_lookalike,
        enable_retargeting=config.enable_retargeting,
    )
