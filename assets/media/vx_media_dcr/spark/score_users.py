"""Lookalike models over Spark: the training data and the scored users of
every audience. The models themselves are the common ones."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional, Sequence

import numpy as np
import pandas as pd
from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.embeddings import num_embeddings_of_columns
from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.model_quality import ModelEvaluationConfig, is_embedding, run_evaluations
from ..common.models import (
    SAMPLING_SEED,
    SCORED_USERS_JSON,
    TRAINING_HOLDOUT_FRACTION,
    as_model_type,
    balance,
    require_engines,
    select_users,
    sort_scores,
    train_model,
)
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .utils import write_parquet

TRAINING_DATA_NAME = "training_data.parquet"


# Training data ---------------------------------------------------------------

def _encoding(values, prefix):
    return {value: f"{prefix}{i}" for i, value in enumerate(values)}


def _one_hot(frame, value_column, encoding):
    """One row per user with a 0/1 column per encoded value."""
    if not encoding:
        return None
    mapping = frame.sparkSession.createDataFrame(
        list(encoding.items()), "value string, column string")
    coded = (frame.select("user_id", F.col(value_column).cast("string").alias("value"))
             .join(F.broadcast(mapping), "value").select("user_id", "column").distinct())
    return coded.groupBy("user_id").pivot("column", list(encoding.values())).agg(F.lit(1))


def _distinct_values(frame, column):
    return sorted(r[0] for r in frame.select(F.col(column).cast("string")).distinct().collect()
                  if r[0] is not None and r[0] != "N/A")


@dataclasses.dataclass(frozen=True)
class TrainingDataSettings:
    """The inputs the training data is made of: the users' features come
    from the embeddings when given, else from segments and demographics."""

    overlap_file: str
    overlap_statistics_file: str
    relevant_users_path: str
    matching_file: str
    segments_file: Optional[str] = None
    demographics_file: Optional[str] = None
    embeddings_file: Optional[str] = None


@timed("prepare_training_data")
def prepare_training_data(ss: SparkSession, paths: NodePaths, settings: TrainingDataSettings) -> None:
    log = get_logger()
    segments_file, overlap_file = settings.segments_file, settings.overlap_file
    overlap_statistics_file = settings.overlap_statistics_file
    relevant_users_path, matching_file = settings.relevant_users_path, settings.matching_file
    temp_dir, output_dir = paths.temp_dir, paths.output_dir
    demographics_file, embeddings_file = settings.demographics_file, settings.embeddings_file
    relevant = ss.read.parquet(relevant_users_path).select("user_id", "scope")
    scopes = sorted(r[0] for r in relevant.select("scope").distinct().collect())
    encoded_scopes = _encoding(scopes, "scope_")
    scope_map = ss.createDataFrame(list(encoded_scopes.items()) or [("", "")],
                                   "scope string, encoded string")
    users = (relevant.join(F.broadcast(scope_map), "scope")
             .select("user_id", F.col("encoded").alias("scope")))
    total_users = relevant.select("user_id").distinct().count()
    log.info("Encoded %d scopes", len(scopes))

    with open(overlap_statistics_file, encoding="utf-8") as f:
        audience_types = sorted({e["audience_type"] for e in json.load(f)["overlap_statistics"]})
    encoded_audience_types = _encoding(audience_types, "at_")

    encoded_segments = encoded_ages = encoded_genders = None
    feature_columns = []
    if embeddings_file is not None:
        embeddings = ss.read.parquet(embeddings_file)
        embedding_names = [c for c in embeddings.columns if c not in ("user_id", "scope")]
        embedding_names = [f"e{i}" for i in range(num_embeddings_of_columns(embedding_names))]
        # One vector per user and scope; the smallest one when a user gives
        # several, so the choice does not depend on partitioning.
        vectors = (embeddings.join(F.broadcast(scope_map), "scope")
                   .groupBy("user_id", F.col("encoded").alias("scope"))
                   .agg(F.min(F.struct(*embedding_names)).alias("v"))
                   .select("user_id", "scope", *[F.col("v." + c).alias(c) for c in embedding_names]))
        rows = users.join(vectors, ["user_id", "scope"])
        feature_columns = embedding_names
    else:
        rows = users
        one_hots = []
        if segments_file is not None:
            segments = ss.read.parquet(segments_file)
            encoded_segments = _encoding(_distinct_values(segments, "segment"), "s_")
            one_hots.append((_one_hot(segments, "segment", encoded_segments), encoded_segments))
        if demographics_file is not None:
            demographics = ss.read.parquet(demographics_file)
            encoded_ages = _encoding(_distinct_values(demographics, "age"), "age_")
            encoded_genders = _encoding(_distinct_values(demographics, "gender"), "gender_")
            one_hots.append((_one_hot(demographics, "age", encoded_ages), encoded_ages))
            one_hots.append((_one_hot(demographics, "gender", encoded_genders), encoded_genders))
        for frame, encoding in one_hots:
            if frame is not None:
                rows = rows.join(frame, "user_id", "left")
                feature_columns += list(encoding.values())

    label_columns = list(encoded_audience_types.values())
    matched = ss.read.parquet(overlap_file).select("user_id", "audience_type")
    labels = _one_hot(matched, "audience_type", encoded_audience_types)
    if labels is not None:
        rows = rows.join(labels, "user_id", "left")
    matchable = (ss.read.parquet(matching_file).select("user_id").distinct()
                 .withColumn("matchable", F.lit(1)))
    rows = rows.join(matchable, "user_id", "left")

    columns = ["user_id", "scope", "matchable"] + label_columns + feature_columns
    numeric = ["matchable"] + label_columns + feature_columns
    rows = rows.fillna(0, subset=numeric).select(
        "user_id", "scope", *[F.col(c).cast("int").alias(c) for c in ["matchable"] + label_columns],
        *[F.col(c).cast("int" if not c.startswith("e") else "double").alias(c)
          for c in feature_columns])
    rows.cache()
    log.info("Added all attributes to the relevant users")
    write_parquet(rows, output_dir, TRAINING_DATA_NAME, temp_dir, partition_by=["scope"])
    rows.unpersist()

    description = {
        "scopes": scopes,
        "total_num_users_across_scopes": total_users,
        "path": TRAINING_DATA_NAME,
        "columns": columns,
        "encoded_scopes": encoded_scopes,
        "encoded_audience_types": encoded_audience_types,
        "encoded_segments": encoded_segments,
        "encoded_age_values": encoded_ages,
        "encoded_gender_values": encoded_genders,
    }
    with open(os.path.join(output_dir, "training_data.json"), "w", encoding="utf-8") as f:
        json.dump(description, f)
    log.info("Preparation of training data is finished")


@dataclasses.dataclass(frozen=True)
class ScoringSettings:
    """The training data, the models trained on it, how they are evaluated
    and whether the scored users are kept."""

    training_data_dir_path: str
    model_types: Sequence[Any]
    store_scored_users: bool
    model_evaluation_config: Optional[ModelEvaluationConfig] = None
    use_batched_learning: bool = True
    balance_data: bool = True
    # Whether "DISTANCE_TO_EMBEDDING" measures the held-out users of a scope
    # against their embeddings; the media insights rooms never hand it the
    # features, so there it is always skipped.
    evaluate_embeddings: bool = False


@timed("score_users")
def score_users(ss: SparkSession, paths: NodePaths, settings: ScoringSettings) -> None:
    log = get_logger()
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    training_data_dir_path = settings.training_data_dir_path
    model_evaluation_config = settings.model_evaluation_config
    store_scored_users, use_batched_learning = settings.store_scored_users, settings.use_batched_learning
    balance_data = settings.balance_data
    model_types = [as_model_type(m) for m in settings.model_types]
    require_engines(model_types)
    with open(os.path.join(training_data_dir_path, "training_data.json"), encoding="utf-8") as f:
        description = json.load(f)
    total_users = description["total_num_users_across_scopes"]
    label_columns = list(description["encoded_audience_types"].values())
    audience_of = {column: name for name, column in description["encoded_audience_types"].items()}
    features = [c for c in description["columns"]
                if c not in ("user_id", "scope", "matchable") and c not in label_columns]
    pre_merge = model_evaluation_config.pre_scope_merge if model_evaluation_config else []
    post_merge = model_evaluation_config.post_scope_merge if model_evaluation_config else []
    max_files = int(ss.conf.get("spark.sql.shuffle.partitions", "200") or "200")
    data = ss.read.parquet(os.path.join(training_data_dir_path, description["path"]))

    # Per scope: its rows and one holdout of matchable users for every audience.
    rng = np.random.default_rng(SAMPLING_SEED)
    scopes = []
    for scope in [description["encoded_scopes"][s] for s in description["scopes"]]:
        with timer("load_scope"):
            frame: pd.DataFrame = data.where(F.col("scope") == F.lit(scope)).drop("scope").toPandas()
        frame = frame.sort_values("user_id", kind="mergesort").reset_index(drop=True)
        matchable = np.flatnonzero(frame["matchable"].to_numpy() == 1)
        holdout_size = int(TRAINING_HOLDOUT_FRACTION * len(matchable))
        if holdout_size == 0:
            raise MediaDcrError.from_safe(
                "Not enough users in seed audience to create holdout test set")
        holdout = np.zeros(len(frame), dtype=bool)
        holdout[np.sort(rng.choice(matchable, size=holdout_size, replace=False))] = True
        scopes.append((scope, frame, holdout))

    scored_users = []
    for model_type in model_types:
        results = []
        for label in label_columns:
            with timer("model", tags={"model": model_type.value, "audience": label}):
                per_scope = []
                pre_results: Dict[str, List[Dict[str, Any]]] = {}
                for scope, frame, holdout in scopes:
                    training = frame[(frame["matchable"] == 1) & ~holdout]
                    if balance_data:
                        training = balance(training, label, rng)
                        if training is None:
                            log.warning("Too few users of one class to train a model in a scope")
                            continue
                    model = train_model(model_type, training, features, label,
                                        use_batched_learning, temp_dir, max_files)
                    scores = model.predict_proba(frame[features].to_numpy(dtype=np.float64))
                    scored = pd.DataFrame({"user_id": frame["user_id"], "score": scores,
                                           label: frame[label], "held_out": holdout})
                    if pre_merge and holdout.any():
                        test = scored[scored["held_out"]]
                        embedding = (frame.loc[holdout, features].to_numpy(dtype=np.float64)
                                     if settings.evaluate_embeddings and is_embedding(features)
                                     else None)
                        for name, result in run_evaluations(pre_merge, test[label],
                                                            test["score"], embedding).items():
                            pre_results.setdefault(name, []).append({"data": result, "scope": scope})
                    per_scope.append(scored)
                if not per_scope:
                    continue
                merged = pd.concat(per_scope, ignore_index=True)
                merged = merged.groupby("user_id", as_index=False, sort=True).agg(
                    {"score": "max", label: "max", "held_out": "any"})
                merged = sort_scores(merged)
                log.info("Scored the users of an audience")
                post_results = {}
                if post_merge:
                    test = merged[merged["held_out"]]
                    post_results = {name: {"data": result} for name, result in
                                    run_evaluations(post_merge, test[label], test["score"]).items()}
                kept, in_overlap = select_users(merged, total_users, label)
                path = None
                if store_scored_users:
                    path = f"scored-users_model-{model_type.value.lower()}_audience-{label}.parquet"
                    records = list(zip(kept["user_id"].tolist(),
                                       kept["score"].astype(float).tolist(),
                                       kept[label].astype(int).tolist()))
                    spark_frame = ss.createDataFrame(
                        records, "user_id string, score double, in_overlap long").coalesce(1)
                    write_parquet(spark_frame, output_dir, path, temp_dir)
                quality = None
                if pre_results or post_results:
                    quality = {"pre_merge": pre_results, "post_merge": post_results}
                results.append({
                    "path": path,
                    "audience_type": audience_of[label],
                    "model_name": model_type.value,
                    "num_users": int(len(kept)),
                    "publisher_population_size": total_users,
                    "model_quality": quality,
                    "num_audience_users_in_overlap": in_overlap,
                })
        scored_users.append({"model_name": model_type.value, "results": results})

    with open(os.path.join(output_dir, SCORED_USERS_JSON), "w", encoding="utf-8") as f:
        json.dump({"scored_users": scored_users}, f)
