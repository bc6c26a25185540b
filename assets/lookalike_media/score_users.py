"""Scores every relevant user for likeness to the seed audiences."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        config = vx.init_from_path(CONFIG_PATH)
        evaluation = config.model_evaluation
        vx.score_users(vx.NodePaths.under(ROOT),
                       training_data_dir=ROOT + "/input/prepare_training_data",
                       pre_scope_merge=evaluation.pre_scope_merge if evaluation else None,
                       post_scope_merge=evaluation.post_scope_merge if evaluation else None)
