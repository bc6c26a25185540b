"""The model quality report of the evaluation."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx


def main():
    vx.retrieve_model_quality_report(vx.NodePaths.under(ROOT),
                                     eval_dir=ROOT + "/input/score_users_for_model_evaluation")


if __name__ == "__main__":
    with catch_safe_error():
        main()
