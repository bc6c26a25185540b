"""Trains every model type on the audiences and measures each with a ROC
curve on held-out users; the scored users are not stored."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.score_users(
        vx.NodePaths.under(ROOT),
        training_data_dir_path=ROOT + "/input/prepare_training_data",
        model_evaluation_config=vx.ModelEvaluationConfig(
            post_scope_merge=[vx.ModelEvaluationRocCurve()]),
        model_types=[vx.ModelType.XGB, vx.ModelType.LOGIT, vx.ModelType.KNN],
        store_scored_users=False,
    )
