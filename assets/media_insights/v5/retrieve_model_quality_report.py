"""Writes the model quality report of every model type and audience."""

#@ frame
from vx_media_dcr import media_insights as vx  # noqa: E402


with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.retrieve_model_quality_report(
        output_dir=ROOT + "/output",
        scored_users_dir=ROOT + "/input/score_users_for_model_evaluation")
