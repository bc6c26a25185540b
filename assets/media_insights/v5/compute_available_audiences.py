"""Lists the audiences the advertiser may activate, per activation scheme the
room offers."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session



def present(path):
    """The path when the upstream wrote it, else None."""
    return path if os.path.exists(path) else None


with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    scored_users_dir = ROOT + "/input/score_users" if config.enable_lookalike else None
    overlap_path = (ROOT + "/input/overlap_basic/overlap.parquet"
                    if config.enable_retargeting or config.enable_exclusion_targeting else None)
    matching_path = (ROOT + "/input/ingest_matching/matching.parquet"
                     if config.enable_exclusion_targeting else None)
    inputs = [p for p in (scored_users_dir, overlap_path, matching_path)
              if p is not None and os.path.exists(p)]
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config(inputs) if inputs else None) as ss:
        vx.compute_available_audiences(ss, vx.NodePaths.under(ROOT), vx.AvailableAudiencesSettings(
            enable_lookalike=config.enable_lookalike,
            enable_retargeting=config.enable_retargeting,
            enable_exclusion_targeting=config.enable_exclusion_targeting,
            scored_users_dir=scored_users_dir,
            overlap_path=overlap_path,
            matching_path=matching_path,
        ))
