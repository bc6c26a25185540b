"""Trains every model type on the training data and evaluates each with the ROC
curve on the held-out users; the scored users themselves are not kept."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights as vx
from quillmoor_util.spark import spark_session


TRAINING_DATA_DIR = ROOT + "/input/prepare_training_data"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    evaluation = vx.ModelEvaluationConfig(
        pre_scope_merge=[], post_scope_merge=[vx.ModelEvaluationRocCurve()])
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([TRAINING_DATA_DIR])) as ss:
        vx.score_users(ss, vx.NodePaths.under(ROOT), vx.ScoringSettings(
            training_data_dir_path=TRAINING_DATA_DIR,
            model_types=[vx.ModelType.XGB, vx.ModelType.LOGIT, vx.ModelType.KNN],
            store_scored_users=False,
            model_evaluation_config=evaluation,
        ))
