"""Trains the lookalike model (XGB) of every audience and stores the scored
users with the room's model evaluation."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx

with catch_safe_error():
    config = vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.score_users(
        vx.NodePaths.under(ROOT),
        training_data_dir_path=ROOT + "/input/prepare_training_data",
        model_evaluation_config=config.model_evaluation,
    )
