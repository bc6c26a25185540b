"""Writes the model quality report of every model type and audience."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.retrieve_model_quality_report(
        vx.NodePaths.under(ROOT),
        scored_users_dir=ROOT + "/input/score_users_for_model_evaluation")
