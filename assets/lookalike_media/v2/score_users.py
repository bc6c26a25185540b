"""Scores every relevant user for likeness to the seed audiences."""

import json

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import lookalike_configured as vx

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        with open(CONFIG_PATH, encoding="utf-8") as file:
            config = json.load(file)
        vx.init_from_config(config)
        evaluation = config.get("modelEvaluation")
        vx.score_users(
            output_dir=ROOT + "/output",
            training_data_dir_path=ROOT + "/input/prepare_training_data",
            model_evaluation_config=vx.ModelEvaluationConfig.with_stringified_types(
                pre_scope_merge=evaluation.get("preScopeMerge", []),
                post_scope_merge=evaluation.get("postScopeMerge", []))
            if evaluation else None)
