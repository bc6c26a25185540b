"""Scores the overlap's audiences with every model kind, to evaluate the models."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

TRAINING_DATA_DIR = ROOT + "/input/prepare_user_data"


def main() -> None:
    # The evaluation settings are fixed here, not taken from the room.
    paths = vx.NodePaths.under(ROOT)
    with vx.spark_session(paths, input_files=[TRAINING_DATA_DIR + "/training_data.parquet"]) as ss:
        vx.score_users_for_model_evaluation(
            ss=ss,
            paths=paths,
            overlap_dir=ROOT + "/input/compute_overlap",
            training_data_dir_path=TRAINING_DATA_DIR,
            model_evaluation_config=vx.ModelEvaluationConfig(
                post_scope_merge=[vx.ModelEvaluationRocCurve()]),
            model_types=[vx.ModelType.XGB, vx.ModelType.LOGIT, vx.ModelType.KNN],
        )


if __name__ == "__main__":
    with catch_safe_error():
        main()
