"""Training data and lookalike models of a media insights room on the
SQLite engine: per scope and audience type a model learns from the
publisher's matchable users, scores every user of the scope, and the scopes
are merged into one scored list per audience.

Model quality is always measured on users the model did not learn from: a
tenth of each scope's matchable users is held out of training (the users
that could be in the overlap; a holdout drawn from all users would mostly
hold users that can never be labelled 1, and train on the rest)."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from ..common.error import MediaDcrError
from ..common.paths import NodePaths
from ..common.logger import get_logger
from ..common.model_quality import (
    ModelEvaluation,
    ModelEvaluationConfig,
    ModelEvaluationDistanceToEmbedding,
    distance_to_embedding,
    is_embedding,
    run_evaluations,
)
from ..common.models import (
    SAMPLING_SEED,
    SCORED_USERS_JSON,
    TRAINING_HOLDOUT_FRACTION,
    ModelType,
    as_model_type,
    balance,
    select_users,
    sort_scores,
    train_model,
)
from ..common.timing import timed, timer
from . import scoring

SCOPES_JSON = scoring.SCOPES_JSON
MEDIA_INSIGHTS_MODEL_TYPES = (ModelType.XGB, ModelType.LOGIT, ModelType.KNN)
NO_HOLDOUT = "Not enough users in seed audience to create holdout test set"
DISTANCE = ModelEvaluationDistanceToEmbedding.name
DISTANCE_RESULT = ModelEvaluationDistanceToEmbedding.result_name


@dataclasses.dataclass
class TrainingDataInputs:
    """What `prepare_training_data` reads and where it works: the working
    database and the databases of the upstream computations (the embeddings
    and demographics are None when the publisher gave none)."""

    db_path: str
    relevant_users_path: str
    segments_file: str
    matching_db_path: str
    merged_db_path: str
    embeddings_file: Optional[str] = None
    demographics_file: Optional[str] = None


def prepare_training_data(paths: NodePaths, inputs: TrainingDataInputs) -> None:
    """One CSV file per scope ("training_data_scope_<n>.csv": user id,
    matchable, one label column per audience type, the features) and their
    description "scopes.json"."""
    _prepare_training_data(paths, inputs, total_first=False)


def prepare_training_data_v0_to_v2(paths: NodePaths, inputs: TrainingDataInputs) -> None:
    """The same for the rooms before version 3, whose "scopes.json" holds
    the users' total before the scopes."""
    _prepare_training_data(paths, inputs, total_first=True)


def _prepare_training_data(paths: NodePaths, inputs: TrainingDataInputs, total_first: bool) -> None:
    scoring.prepare_training_data(
        inputs.db_path, paths,
        scoring.TrainingDataSettings(
            relevant_users_path=inputs.relevant_users_path, matching_path=inputs.matching_db_path,
            overlap_path=inputs.merged_db_path, segments_path=inputs.segments_file,
            embeddings_path=inputs.embeddings_file, demographics_path=inputs.demographics_file,
            total_first=total_first))


@dataclasses.dataclass
class _Scope:
    name: str
    frame: pd.DataFrame
    features: List[str]
    holdout: np.ndarray


def _read_scopes(training_data_dir: str) -> Tuple[Dict[str, Any], List[Tuple[str, pd.DataFrame,
                                                                            List[str]]]]:
    with open(os.path.join(training_data_dir, SCOPES_JSON), encoding="utf-8") as f:
        description = json.load(f)
    scopes = []
    for name, scope in description["scopes"].items():
        with timer("load_scope"):
            frame = scoring._read_scope(training_data_dir, scope)
        labels = set(scope["audience_type_columns"].values())
        features = [c for c in scope["columns"]
                    if c not in ("user_id", "matchable") and c not in labels]
        scopes.append((name, frame, features))
    return description, scopes


def draw_holdout(matchable: np.ndarray, rng: np.random.Generator, required: bool) -> np.ndarray:
    """A tenth (rounded down) of the matchable rows, drawn from those rows.
    With none to draw: an error when the holdout is `required`, else no
    holdout."""
    holdout = np.zeros(len(matchable), dtype=bool)
    candidates = np.flatnonzero(matchable)
    size = int(TRAINING_HOLDOUT_FRACTION * len(candidates))
    if size == 0:
        if required:
            raise MediaDcrError.from_safe(NO_HOLDOUT)
        return holdout
    holdout[rng.choice(candidates, size=size, replace=False)] = True
    return holdout


def _evaluate(evaluations: Sequence[ModelEvaluation], rows: pd.DataFrame, label: str,
              features: Optional[pd.DataFrame] = None) -> Dict[str, Any]:
    """The evaluations on the rows; the distance to the embedding only where
    the embedding features are given (before the merge, in a scope whose
    features are embeddings)."""
    if not evaluations or rows.empty:
        return {}
    results = run_evaluations([e for e in evaluations if e.name != DISTANCE], rows[label],
                              rows["score"])
    if features is not None and any(e.name == DISTANCE for e in evaluations):
        results[DISTANCE_RESULT] = distance_to_embedding(rows["score"].to_numpy(np.float64),
                                                         features.to_numpy(np.float64))
    return results


def _score_audience(model_type: ModelType, scopes: List[_Scope], label: str,
                    evaluation: ModelEvaluationConfig, rng: np.random.Generator
                    ) -> Tuple[Optional[pd.DataFrame], Dict[str, List[Dict[str, Any]]], Dict[str, Any]]:
    """The merged scored users of one audience (None when no scope could
    train a model) and the evaluations before and after the merge."""
    log = get_logger()
    per_scope = []
    pre_results: Dict[str, List[Dict[str, Any]]] = {}
    for scope in scopes:
        frame = scope.frame
        matchable = frame["matchable"].to_numpy() == 1
        training = balance(frame[matchable & ~scope.holdout], label, rng)
        if training is None:
            log.warning("Too few users of one class to train a model in a scope")
            continue
        model = train_model(model_type, training, scope.features, label, False, None, 1)
        scores = model.predict_proba(frame[scope.features].to_numpy(dtype=np.float64))
        scored = pd.DataFrame({"user_id": frame["user_id"], "score": scores,
                               label: frame[label], "held_out": scope.holdout})
        held_out = scored["held_out"].to_numpy()
        embedding = (frame.loc[held_out, scope.features]
                     if is_embedding(scope.features) else None)
        for name, data in _evaluate(evaluation.pre_scope_merge, scored[held_out], label,
                                    embedding).items():
            pre_results.setdefault(name, []).append({"data": data, "scope": scope.name})
        per_scope.append(scored)
    if not per_scope:
        return None, pre_results, {}
    # A user of several scopes keeps its best score, and is held out when
    # any scope held it out.
    merged = sort_scores(pd.concat(per_scope, ignore_index=True).groupby(
        "user_id", as_index=False, sort=True).agg({"score": "max", label: "max", "held_out": "any"}))
    post_results = {name: {"data": data} for name, data in
                    _evaluate(evaluation.post_scope_merge, merged[merged["held_out"]],
                              label).items()}
    return merged, pre_results, post_results


@dataclasses.dataclass
class _Scoring:
    """How a room version scores: whether every scope must hold users out
    (else only when evaluations ask for them), and what the ROC curve of a
    result keeps."""

    holdout_required: bool
    roc_curve_keys: Optional[Tuple[str, ...]] = None


def _scored_results(output_dir: str, training_data_dir: str, model_type: ModelType,
                    evaluation: ModelEvaluationConfig, store_scored_users: bool,
                    scoring_form: _Scoring) -> List[Dict[str, Any]]:
    description, loaded = _read_scopes(training_data_dir)
    total_users = description["total_num_users_across_scopes"]
    wants_holdout = scoring_form.holdout_required or bool(
        evaluation.pre_scope_merge or evaluation.post_scope_merge)
    rng = np.random.default_rng(SAMPLING_SEED)
    results = []
    for audience in description["audience_type_columns"]:
        label = audience["one_hot_column"]
        with timer("model", tags={"model": model_type.value, "audience": label}):
            scopes = []
            for name, frame, features in loaded:
                matchable = frame["matchable"].to_numpy() == 1
                holdout = (draw_holdout(matchable, rng, scoring_form.holdout_required)
                           if wants_holdout else np.zeros(len(frame), dtype=bool))
                scopes.append(_Scope(name, frame, features, holdout))
            merged, pre_results, post_results = _score_audience(model_type, scopes, label,
                                                                evaluation, rng)
            if merged is None:
                continue
            kept, in_overlap = select_users(merged, total_users, label)
            path = f"scored-users_audience-{audience['number']}.csv"
            if store_scored_users:
                scoring.write_scored_users_file(os.path.join(output_dir, path), kept, label)
            quality = None
            if pre_results or post_results:
                quality = {"pre_merge": pre_results, "post_merge": post_results}
                _trim_roc_curves(quality, scoring_form.roc_curve_keys)
            results.append({
                "path": path,
                "audience_type": audience["full_name"],
                "model_name": model_type.value,
                "num_users": int(len(kept)),
                "publisher_population_size": total_users,
                "model_quality": quality,
                "num_audience_users_in_overlap": int(in_overlap),
            })
    return results


def _trim_roc_curves(quality: Dict[str, Any], keys: Optional[Tuple[str, ...]]) -> None:
    if keys is None:
        return
    curves = [entry for entry in quality["pre_merge"].get("roc_curve", [])]
    post = quality["post_merge"].get("roc_curve")
    if post is not None:
        curves.append(post)
    for entry in curves:
        entry["data"] = {k: entry["data"][k] for k in keys}


def _evaluation(config: Optional[ModelEvaluationConfig]) -> ModelEvaluationConfig:
    return config if config is not None else ModelEvaluationConfig()


@timed("score_users")
def score_users(paths: NodePaths, training_data_dir_path: str,
                model_evaluation_config: Optional[ModelEvaluationConfig] = None,
                model_types: Sequence[Union[str, ModelType]] = (ModelType.XGB,),
                store_scored_users: bool = True) -> None:
    """Per model type, the scored users of every audience that a model could
    be trained for: "scored_users.json" lists them per model type and, with
    `store_scored_users`, "scored-users_audience-<n>.csv" holds each list
    (user id, score, in_overlap)."""
    types = [as_model_type(m) for m in model_types]
    for model_type in types:
        if model_type not in MEDIA_INSIGHTS_MODEL_TYPES:
            raise MediaDcrError.from_safe(f"Unknown model type: {model_type.value}")
    evaluation = _evaluation(model_evaluation_config)
    scored_users = [{"model_name": t.value,
                     "results": _scored_results(paths.output_dir, training_data_dir_path, t,
                                                evaluation,
                                                store_scored_users, _Scoring(True))}
                    for t in types]
    with open(paths.output(SCORED_USERS_JSON), "w", encoding="utf-8") as f:
        json.dump({"scored_users": scored_users}, f)
    get_logger().info("Scored the audiences with %d model types", len(types))


@timed("score_users")
def score_users_one_model(paths: NodePaths, training_data_dir_path: str,
                          model_evaluation_config: Optional[ModelEvaluationConfig] = None) -> None:
    """The scoring of rooms before version 3: one model type (XGB), every
    list stored, "scored_users.json" one flat list indented by two spaces,
    and a ROC curve of false and true positive rates and area only. Users
    are held out of training only when an evaluation asks for them."""
    evaluation = _evaluation(model_evaluation_config)
    results = _scored_results(paths.output_dir, training_data_dir_path, ModelType.XGB, evaluation,
                              True,
                              _Scoring(False, ("fpr", "tpr", "auc")))
    with open(paths.output(SCORED_USERS_JSON), "w", encoding="utf-8") as f:
        json.dump({"scored_users": results}, f, indent=2)
    get_logger().info("Scored %d audiences", len(results))
