"""The model quality report of the evaluation."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402


def main():
    vx.retrieve_model_quality_report(output_dir=ROOT + "/output",
                                     eval_dir=ROOT + "/input/score_users_for_model_evaluation")


if __name__ == "__main__":
    with catch_safe_error():
        main()
