"""Lookalike models, whichever engine prepares their data: the model kinds,
the balancing of the training rows, the training, the choice of the users a
list keeps, and the scored users file with the model quality report drawn
from it."""

import enum
import json
import os
import shutil
import tempfile
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from .error import MediaDcrError
from .logger import get_logger
from .paths import NodePaths
from .timing import timed

TRAINING_HOLDOUT_FRACTION = 0.1
TOP_X_RATIO = 0.3
MIN_CLASS_SIZE = 100
MAX_SCALE_FACTOR = 10
KNN_NEIGHBOURS = 3
XGB_CHUNK_ROWS = 200_000
XGB_ROUNDS = 10
# Sampling (holdout, balancing) and the models start from fixed seeds: the
# same training data gives the same models and lists on every run.
SAMPLING_SEED = 20240601
SCORED_USERS_JSON = "scored_users.json"


class ModelType(enum.Enum):
    XGB = "XGB"
    LOGIT = "LOGIT"
    KNN = "KNN"
    HOWSO = "HOWSO"


HOWSO_MISSING = "The model type HOWSO needs the package howso-engine, which this environment lacks"


def as_model_type(value: Union[str, "ModelType"]) -> "ModelType":
    if isinstance(value, ModelType):
        return value
    try:
        return ModelType(value)
    except ValueError:
        raise MediaDcrError.from_safe(f"Unknown model type: {value}") from None



def _scale_up(frame, factor, rng):
    whole = int(factor)
    parts = [frame] * whole
    extra = int(len(frame) * (factor - whole))
    if extra:
        parts.append(frame.iloc[rng.choice(len(frame), size=extra, replace=False)])
    return pd.concat(parts, ignore_index=True)


def balance(training: pd.DataFrame, label: str,
            rng: np.random.Generator) -> Optional[pd.DataFrame]:
    """Seed (label 1) and counterfactual (label 0) rows brought closer in
    number, by at most a factor of 10; None when either has fewer than 100
    rows (no model)."""
    seed = training[training[label] == 1]
    other = training[training[label] == 0]
    if len(seed) < MIN_CLASS_SIZE or len(other) < MIN_CLASS_SIZE:
        return None
    seed_size = len(seed)
    if seed_size >= len(other):
        other = _scale_up(other, min(seed_size / len(other), MAX_SCALE_FACTOR), rng)
    else:
        ratio = len(other) / seed_size
        seed = _scale_up(seed, min(ratio, MAX_SCALE_FACTOR), rng)
        if ratio >= MAX_SCALE_FACTOR:
            keep = int(MAX_SCALE_FACTOR * seed_size)
            other = other.iloc[np.sort(rng.choice(len(other), size=keep, replace=False))]
    return pd.concat([seed, other], ignore_index=True)


class _HowsoModel:
    """An instance-based model of the Howso engine: the score of a user is the
    label value the engine predicts for it, between 0 and 1."""

    def __init__(self, training, features, label):
        import weakref

        from howso.engine import Trainee
        from howso.utilities import infer_feature_attributes

        frame = training[features + [label]].astype(np.float64)
        attributes = infer_feature_attributes(frame)
        attributes[label] = {"type": "continuous", "bounds": {"min": 0.0, "max": 1.0}}
        self._features = features
        self._label = label
        self._trainee = Trainee(features=attributes)
        # The engine keeps a trainee until it is deleted. It goes with the
        # model rather than after a first scoring, so that a model scores as
        # often as it is asked; scoring drops each scope's model as the next
        # one replaces it, so the engine still holds no trainee per scope and
        # audience. Registered before training, so a failed training frees it.
        self._free = weakref.finalize(self, self._trainee.delete)
        self._trainee.train(frame)

    def predict_proba(self, rows: np.ndarray) -> np.ndarray:
        contexts = pd.DataFrame(rows, columns=self._features)
        reaction = self._trainee.react(contexts, context_features=self._features,
                                       action_features=[self._label])
        scores = reaction["action"][self._label].to_numpy(dtype=np.float64)
        return np.clip(np.nan_to_num(scores), 0.0, 1.0)


def require_engines(model_types: Sequence["ModelType"]) -> None:
    """Refuses before any work a model kind whose engine is not installed
    (the Howso engine is an optional package of the container image)."""
    if ModelType.HOWSO not in model_types:
        return
    try:
        import howso.engine  # noqa: F401
    except ImportError:
        raise MediaDcrError.from_safe(HOWSO_MISSING) from None


class _XgbBooster:
    def __init__(self, booster):
        self.booster = booster

    def predict_proba(self, features: np.ndarray) -> np.ndarray:
        import xgboost as xgb

        return self.booster.predict(xgb.DMatrix(features))


class _SklearnModel:
    def __init__(self, model):
        self.model = model

    def predict_proba(self, features: np.ndarray) -> np.ndarray:
        return self.model.predict_proba(features)[:, 1]


def _train_xgb_batched(training, features, label, temp_dir, max_files):
    """XGBoost from an external-memory matrix: the balanced rows go to Parquet
    files under the scratch folder and are streamed in chunks of 200,000
    rows, so training does not hold them in memory twice."""
    import pyarrow as pa
    import pyarrow.parquet as pq
    import xgboost as xgb

    scratch = tempfile.mkdtemp(dir=temp_dir)
    try:
        files = []
        per_file = max(1, -(-len(training) // max(1, max_files)))
        for index, start in enumerate(range(0, len(training), per_file)):
            path = os.path.join(scratch, f"part-{index:05d}.parquet")
            pq.write_table(pa.Table.from_pandas(training.iloc[start:start + per_file][features + [label]],
                                                preserve_index=False), path)
            files.append(path)

        class Chunks(xgb.DataIter):
            def __init__(self):
                self._chunks = None
                super().__init__(cache_prefix=os.path.join(scratch, "cache"))

            def _batches(self):
                for path in files:
                    for batch in pq.ParquetFile(path).iter_batches(batch_size=XGB_CHUNK_ROWS):
                        yield batch.to_pandas()

            def next(self, input_data: Any) -> bool:
                if self._chunks is None:
                    self._chunks = self._batches()
                chunk = next(self._chunks, None)
                if chunk is None:
                    return False
                input_data(data=chunk[features].to_numpy(dtype=np.float64),
                           label=chunk[label].to_numpy(dtype=np.float64))
                return True

            def reset(self) -> None:
                self._chunks = None

        matrix = xgb.DMatrix(Chunks())
        booster = xgb.train({"objective": "binary:logistic", "tree_method": "hist", "seed": 0,
                             "nthread": 1}, matrix, num_boost_round=XGB_ROUNDS)
        # The matrix owns its cache files under the scratch folder: free it
        # before the folder goes.
        del matrix
        return _XgbBooster(booster)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def train_model(model_type: "ModelType", training: pd.DataFrame, features: List[str],
                label: str, use_batched_learning: bool, temp_dir: Optional[str],
                max_files: int) -> Any:
    x = training[features].to_numpy(dtype=np.float64)
    y = training[label].to_numpy(dtype=np.int64)
    if model_type is ModelType.XGB:
        if use_batched_learning:
            return _train_xgb_batched(training, features, label, temp_dir, max_files)
        from xgboost import XGBClassifier

        return _SklearnModel(XGBClassifier(random_state=0, n_jobs=1).fit(x, y))
    if use_batched_learning:
        get_logger().info("Unable to use batched learning mode with model '%s'", model_type.value)
    if model_type is ModelType.LOGIT:
        from sklearn.linear_model import LogisticRegression

        return _SklearnModel(LogisticRegression().fit(x, y))
    if model_type is ModelType.KNN:
        from sklearn.neighbors import KNeighborsClassifier

        return _SklearnModel(KNeighborsClassifier(n_neighbors=KNN_NEIGHBOURS).fit(x, y))
    if model_type is ModelType.HOWSO:
        return _HowsoModel(training, features, label)
    raise MediaDcrError.from_safe(f"Unknown model type: {model_type}")


def select_users(merged: pd.DataFrame, total_users: int,
                 label: str) -> Tuple[pd.DataFrame, int]:
    """The first `TOP_X_RATIO` of the population by score, plus as many
    further users outside the overlap as there are overlap users among them
    (the list's reach beyond the seed stays the same); returns the users
    and the overlap users among the first ones."""
    target = int(TOP_X_RATIO * total_users)
    head = merged.iloc[:target]
    in_overlap = int(head[label].sum())
    rest = merged.iloc[target:]
    extra = rest[rest[label] == 0].iloc[:in_overlap]
    kept = pd.concat([head, extra]).sort_values(["score", "user_id"], ascending=[False, True],
                                                kind="mergesort")
    return kept, in_overlap


def sort_scores(frame: pd.DataFrame) -> pd.DataFrame:
    return frame.sort_values(["score", "user_id"], ascending=[False, True],
                             kind="mergesort").reset_index(drop=True)


def read_scored_users(scored_users_dir: str) -> List[Dict[str, Any]]:
    with open(os.path.join(scored_users_dir, SCORED_USERS_JSON), encoding="utf-8") as f:
        return json.load(f)["scored_users"]


@timed("retrieve_model_quality_report")
def retrieve_model_quality_report(paths: NodePaths, scored_users_dir: str) -> None:
    """"model_quality.json" in the node's output folder: the quality of each
    model type on each audience, as scoring measured it."""
    report = {"reports_by_model": [
        {"model_name": model["model_name"],
         "reports_by_audience": [{"audience_type": r["audience_type"],
                                  "model_quality": r["model_quality"]} for r in model["results"]]}
        for model in read_scored_users(scored_users_dir)]}
    with open(paths.output("model_quality.json"), "w", encoding="utf-8") as f:
        json.dump(report, f)
