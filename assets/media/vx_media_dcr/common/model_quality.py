"""Model evaluations: which ones a room asks for ("modelEvaluation" of the
configuration) and how each is computed on held-out users."""

from typing import Any, Dict, Iterable, Optional, Sequence

import numpy as np

from .error import MediaDcrError
from .logger import get_logger

JACCARD_THRESHOLDS = [round(i / 100, 2) for i in range(101)]
DISTANCE_TO_EMBEDDING_NUM_SAMPLES = 100
ROLLING_WINDOW = 100


class ModelEvaluation:
    name = ""
    result_name = ""

    def __eq__(self, other):
        return type(self) is type(other)

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return f"{type(self).__name__}()"

    def evaluate(self, labels: Any, scores: Any, features: Any = None) -> Any:
        raise NotImplementedError


class ModelEvaluationRocCurve(ModelEvaluation):
    name = "ROC_CURVE"
    result_name = "roc_curve"

    def evaluate(self, labels: Any, scores: Any, features: Any = None) -> Any:
        from sklearn.metrics import roc_auc_score, roc_curve

        labels, scores = _checked(labels, scores)
        positives = int(labels.sum())
        if positives == 0 or positives == len(labels):
            # A curve needs both classes among the held-out users.
            get_logger().warning("ROC curve skipped: the test set holds a single class")
            return None
        fpr, tpr, thresholds = roc_curve(labels, scores)
        reach = [float((scores >= t).mean()) for t in thresholds]
        return {
            "fpr": [float(v) for v in fpr],
            "tpr": [float(v) for v in tpr],
            "auc": float(roc_auc_score(labels, scores)),
            "reach": reach,
            "test_set_size": int(len(labels)),
            "test_set_positive_examples_size": positives,
        }


class ModelEvaluationJaccard(ModelEvaluation):
    name = "JACCARD"
    result_name = "jaccard"

    def evaluate(self, labels: Any, scores: Any, features: Any = None) -> Any:
        labels, scores = _checked(labels, scores)
        actual = labels == 1
        result = []
        for threshold in JACCARD_THRESHOLDS:
            predicted = scores > threshold
            union = int(np.sum(predicted | actual))
            both = int(np.sum(predicted & actual))
            result.append({"score": both / union if union else 0.0, "threshold": threshold})
        return {"scores": result}


class ModelEvaluationDistanceToEmbedding(ModelEvaluation):
    name = "DISTANCE_TO_EMBEDDING"
    result_name = "distance_to_embedding"

    def evaluate(self, labels: Any, scores: Any, features: Any = None) -> Any:
        """`features`: the embedding of each scored user, a row per score;
        None where the users have no embedding features (segments and
        demographics, or scores merged over several scopes)."""
        if features is None:
            get_logger().info("Evaluation '%s' skipped: no embedding features at hand", self.name)
            return None
        scores = np.asarray(scores, dtype=np.float64)
        features = np.asarray(features, dtype=np.float64)
        if len(features) != len(scores):
            raise MediaDcrError.from_safe("Predicted scores and embeddings have unequal length")
        if len(scores) == 0:
            return None
        return distance_to_embedding(scores, features)


def is_embedding(features: Sequence[str]) -> bool:
    """Whether the feature columns of training data are an embedding
    ("e0", "e1", ...) rather than coded segments and demographics."""
    return bool(features) and all(f.startswith("e") and f[1:].isdigit() for f in features)


def distance_to_embedding(scores: np.ndarray, features: np.ndarray) -> Dict[str, Any]:
    """How far the users taken in order of score stray from the mean
    embedding: the Euclidean distance of the running mean of their features
    (over every user so far, and over the last ROLLING_WINDOW) from the mean
    of all, at DISTANCE_TO_EMBEDDING_NUM_SAMPLES evenly spaced positions."""
    ordered = features[np.argsort(-scores, kind="mergesort")]
    overall = ordered.mean(axis=0)
    cumulative = np.cumsum(ordered, axis=0)
    counts = np.arange(1, len(ordered) + 1)[:, None]
    full = np.linalg.norm(cumulative / counts - overall, axis=1)
    window = cumulative.copy()
    window[ROLLING_WINDOW:] -= cumulative[:-ROLLING_WINDOW]
    hundred = np.linalg.norm(window / np.minimum(counts, ROLLING_WINDOW) - overall, axis=1)
    positions = np.linspace(0, len(ordered) - 1, DISTANCE_TO_EMBEDDING_NUM_SAMPLES).astype(int)
    return {"rolling_full": [float(full[p]) for p in positions],
            "rolling_hundred": [float(hundred[p]) for p in positions]}


_EVALUATIONS = {cls.name: cls for cls in (ModelEvaluationRocCurve, ModelEvaluationJaccard,
                                          ModelEvaluationDistanceToEmbedding)}


def evaluation_from_name(name: str) -> "ModelEvaluation":
    if isinstance(name, dict) and len(name) == 1:
        # The configuration may also write a name as {"NAME": null}.
        (name, value), = name.items()
        if value is not None:
            name = None
    cls = _EVALUATIONS.get(name) if isinstance(name, str) else None
    if cls is None:
        shown = name if isinstance(name, str) else "(not a name)"
        raise MediaDcrError.from_safe(f"Unsupported evaluation type: {shown}")
    return cls()


class ModelEvaluationConfig:
    def __init__(self, pre_scope_merge: Sequence["ModelEvaluation"] = (),
                 post_scope_merge: Sequence["ModelEvaluation"] = ()) -> None:
        self.pre_scope_merge = list(pre_scope_merge)
        self.post_scope_merge = list(post_scope_merge)

    @classmethod
    def from_json(cls, value: Any) -> "Optional[ModelEvaluationConfig]":
        """The settings of "modelEvaluation"; None when the room has none."""
        if value is None:
            return None
        if not isinstance(value, dict):
            raise MediaDcrError.from_safe("The model evaluation settings must be a JSON object")
        lists = []
        for key in ("preScopeMerge", "postScopeMerge"):
            names = value.get(key, [])
            if not isinstance(names, list):
                raise MediaDcrError.from_safe(f"The model evaluation setting '{key}' must be a list")
            lists.append([evaluation_from_name(n) for n in names])
        return cls(*lists)

    def __eq__(self, other):
        return (isinstance(other, ModelEvaluationConfig)
                and self.pre_scope_merge == other.pre_scope_merge
                and self.post_scope_merge == other.post_scope_merge)

    def __repr__(self):
        return f"ModelEvaluationConfig({self.pre_scope_merge!r}, {self.post_scope_merge!r})"


def _checked(labels, scores):
    labels = np.asarray(labels, dtype=np.int64)
    scores = np.asarray(scores, dtype=np.float64)
    if len(labels) != len(scores):
        raise MediaDcrError.from_safe("Predicted and test label vectors have unequal length")
    return labels, scores


def run_evaluations(evaluations: Iterable["ModelEvaluation"], labels: Any,
                    scores: Any, features: Any = None) -> Dict[str, Any]:
    """{result name: data} of the evaluations that produced a result;
    `features` as ModelEvaluationDistanceToEmbedding takes them."""
    results = {}
    for evaluation in evaluations:
        data = evaluation.evaluate(labels, scores, features)
        if data is not None:
            results[evaluation.result_name] = data
    return results
