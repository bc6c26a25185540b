"""Model evaluations: which ones a room asks for ("modelEvaluation" of the
configuration) and how each is computed on held-out users."""

import numpy as np

from .error import MediaDcrError
from .logger import get_logger

JACCARD_THRESHOLDS = [round(i / 100, 2) for i in range(101)]


class ModelEvaluation:
    name = ""
    result_name = ""

    def __eq__(self, other):
        return type(self) is type(other)

    def __hash__(self):
        return hash(self.name)

    def __repr__(self):
        return f"{type(self).__name__}()"


class ModelEvaluationRocCurve(ModelEvaluation):
    name = "ROC_CURVE"
    result_name = "roc_curve"

    def evaluate(self, labels, scores, features=None):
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

    def evaluate(self, labels, scores, features=None):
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

    def evaluate(self, labels, scores, features=None):
        # Scoring keeps the feature rows on Spark and never hands them here.
        get_logger().info("Evaluation '%s' skipped: no embedding features at hand", self.name)
        return None


_EVALUATIONS = {cls.name: cls for cls in (ModelEvaluationRocCurve, ModelEvaluationJaccard,
                                          ModelEvaluationDistanceToEmbedding)}


def evaluation_from_name(name):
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
    def __init__(self, pre_scope_merge=(), post_scope_merge=()):
        self.pre_scope_merge = list(pre_scope_merge)
        self.post_scope_merge = list(post_scope_merge)

    @classmethod
    def from_json(cls, value):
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


def run_evaluations(evaluations, labels, scores):
    """{result name: data} of the evaluations that produced a result."""
    results = {}
    for evaluation in evaluations:
        data = evaluation.evaluate(labels, scores)
        if data is not None:
            results[evaluation.result_name] = data
    return results
