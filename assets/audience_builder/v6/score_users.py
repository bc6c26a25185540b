"""Scores the publisher's users against a seed audience with the lookalike model."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

TRAINING_DATA_DIR = ROOT + "/input/prepare_user_data"
SEED_AUDIENCE = ROOT + "/input/create_audience_user_list/users.parquet"


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    with vx.spark_session(vx.NodePaths.under(ROOT), input_files=[TRAINING_DATA_DIR + "/training_data.parquet",
                                       SEED_AUDIENCE]) as ss:
        vx.score_users(ss, vx.NodePaths.under(ROOT), vx.SeedScoringSettings(
            seed_audience_path=SEED_AUDIENCE,
            training_data_dir_path=TRAINING_DATA_DIR,
            model_types=[vx.ModelType.XGB],
            store_scored_users=True,
            model_evaluation_config=config.model_evaluation,
        ))


if __name__ == "__main__":
    with catch_safe_error():
        main()
