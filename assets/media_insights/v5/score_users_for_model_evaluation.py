"""Trains every model type on the training data and evaluates each with the ROC
curve on the held-out users; the scored users themselves are not kept."""

import os
import sys
import tarfile

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
PACKAGE_DIR = ROOT + "/tmp/vx-media-dcr"

os.makedirs(PACKAGE_DIR, exist_ok=True)
with tarfile.open(ROOT + "/input/vx_media_dcr.tar.gz") as archive:
    archive.extractall(PACKAGE_DIR)
sys.path.append(PACKAGE_DIR)

import vx_media_dcr as vx  # noqa: E402
from quillmoor_util.error import catch_safe_error  # noqa: E402
from quillmoor_util.spark import spark_session  # noqa: E402


TRAINING_DATA_DIR = ROOT + "/input/prepare_training_data"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    evaluation = vx.ModelEvaluationConfig(
        pre_scope_merge=[], post_scope_merge=[vx.ModelEvaluationRocCurve()])
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config([TRAINING_DATA_DIR])) as ss:
        vx.score_users(
            ss=ss,
            output_dir=ROOT + "/output",
            training_data_dir_path=TRAINING_DATA_DIR,
            model_evaluation_config=evaluation,
            model_types=[vx.ModelType.XGB, vx.ModelType.LOGIT, vx.ModelType.KNN],
            store_scored_users=False,
            temp_dir=ROOT + "/scratch",
        )
