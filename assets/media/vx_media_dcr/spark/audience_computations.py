"""The audience builder's computations over the shared media modules: the
publisher's population, the overlap, insights, training data and the
lookalike models, with the inputs and outputs of audience builder rooms."""

import dataclasses
import json
import os
import shutil
import tempfile
from typing import Any, Optional, Sequence

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common import models
from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.model_quality import ModelEvaluationConfig
from ..common.noise import Noise
from ..common.paths import NodePaths
from ..common.rounding import round_to
from ..common.timing import timed
from . import insights, relevant_users
from . import score_users as scoring
from .utils import write_parquet

OVERLAP_NAME = "overlap.parquet"
OVERLAP_METADATA_NAME = "overlap.metadata.json"
SEED_LABEL = "seed"


@timed("compute_relevant_users")
def compute_relevant_users(ss: SparkSession, paths: NodePaths, matching_path: str,
                           segments_path: Optional[str], embeddings_path: Optional[str]) -> None:
    """The publisher's users described by embeddings or segments; without
    either, every matchable user in the scope "NO_SCOPE"."""
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    if segments_path is None and embeddings_path is None:
        users = (ss.read.parquet(matching_path).select("user_id")
                 .where(F.col("user_id").isNotNull()).distinct()
                 .select("user_id", F.lit(relevant_users.NO_SCOPE).alias("scope")))
        write_parquet(users, output_dir, "relevant_users.parquet", temp_dir)
        return
    relevant_users.compute_relevant_users(ss, paths, segments_path=segments_path,
                                          embeddings_path=embeddings_path)


@timed("overlap_basic")
def overlap_basic(ss: SparkSession, paths: NodePaths, audiences_path: str, matching_path: str,
                  add_noise: bool) -> None:
    """The matched (publisher user, audience type) pairs, and per audience
    type of the advertiser its size and its overlap count (noisy)."""
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    from .overlap import matched_users

    noise = Noise(add_noise)
    matching = ss.read.parquet(matching_path).select("user_id", "matching_id")
    audiences = ss.read.parquet(audiences_path).select("matching_id", "audience_type")
    matched = matched_users(matching, audiences)
    write_parquet(matched, output_dir, OVERLAP_NAME, temp_dir)
    sizes = {r["audience_type"]: r["count"] for r in
             audiences.where(F.col("audience_type").isNotNull()).groupBy("audience_type")
             .count().collect()}
    overlaps = {r["audience_type"]: r["count"] for r in
                ss.read.parquet(os.path.join(output_dir, OVERLAP_NAME))
                .groupBy("audience_type").count().collect()}
    metadata = {"audiences": {t: {"advertiser_count": noise.add(sizes[t]),
                                  "overlap_count": noise.add(overlaps.get(t, 0))}
                              for t in sorted(sizes)}}
    with open(os.path.join(output_dir, OVERLAP_METADATA_NAME), "w", encoding="utf-8") as f:
        json.dump(metadata, f)
    get_logger().info("Matched %d audience types", len(sizes))


def _read_overlap_metadata(overlap_dir):
    with open(os.path.join(overlap_dir, OVERLAP_METADATA_NAME), encoding="utf-8") as f:
        return json.load(f)["audiences"]


@timed("overlap_statistics")
def overlap_statistics(paths: NodePaths, overlap_dir: str,
                       hide_absolute_values_from_insights: bool) -> None:
    entries = []
    for audience_type, counts in sorted(_read_overlap_metadata(overlap_dir).items()):
        advertiser, overlap = counts["advertiser_count"], min(counts["overlap_count"],
                                                              counts["advertiser_count"])
        entry = {"audience_type": audience_type,
                 "overlap_ratio": round(overlap / advertiser, 3) if advertiser else 0.0}
        if not hide_absolute_values_from_insights:
            entry["advertiser_size"] = round_to(advertiser, 10)
            entry["overlap_size"] = round_to(overlap, 10)
        entries.append(entry)
    with open(paths.output("overlap_statistics.json"), "w", encoding="utf-8") as f:
        json.dump({"overlap_statistics": entries}, f)


def _statistics_file(overlap_dir, temp_dir):
    """The overlap's audience types in the form the training data reads."""
    path = os.path.join(tempfile.mkdtemp(dir=temp_dir), "overlap.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"overlap_statistics": [{"audience_type": t} for t in
                                          sorted(_read_overlap_metadata(overlap_dir))]}, f)
    return path


@dataclasses.dataclass(frozen=True)
class UserDataSettings:
    """The inputs of an audience builder room's training data: the
    population, its features and the overlap whose audiences are labels."""

    relevant_users_path: str
    segments_file: str
    matching_file: str
    overlap_dir: str
    embeddings_file: Optional[str] = None
    demographics_file: Optional[str] = None


@timed("prepare_user_data")
def prepare_training_data(ss: SparkSession, paths: NodePaths, settings: UserDataSettings) -> None:
    segments_file, overlap_dir = settings.segments_file, settings.overlap_dir
    scoring.prepare_training_data(ss, paths, scoring.TrainingDataSettings(
        overlap_file=os.path.join(overlap_dir, OVERLAP_NAME),
        overlap_statistics_file=_statistics_file(overlap_dir, paths.temp_dir),
        relevant_users_path=settings.relevant_users_path, matching_file=settings.matching_file,
        segments_file=segments_file if os.path.exists(segments_file) else None,
        demographics_file=settings.demographics_file, embeddings_file=settings.embeddings_file))


@dataclasses.dataclass(frozen=True)
class AudienceInsightsSettings:
    """The inputs of an audience builder room's insights and the rounding
    factors that hide small audiences and segments."""

    overlap_path: str
    segments_path: str
    relevant_users_path: str
    demographics_path: Optional[str]
    audience_rounding_factor: int
    segment_rounding_factor: int
    round_floats_to: int = 3
    add_noise: bool = True
    drop_na_segments: bool = True
    store_results_as_csv: bool = False
    hide_absolute_values_from_insights: bool = False


def compute_data_insights(ss: SparkSession, paths: NodePaths,
                          settings: AudienceInsightsSettings) -> None:
    """Insights of every audience type of the overlap; segments smaller than
    the segment rounding factor after matching are not shown."""
    insights.compute_data_insights(ss, paths, insights.InsightsSettings(
        overlap_path=settings.overlap_path, audiences_path=settings.overlap_path,
        segments_path=settings.segments_path, relevant_users_path=settings.relevant_users_path,
        demographics_path=settings.demographics_path, round_floats_to=settings.round_floats_to,
        min_postmatch_postround_segment_size=max(settings.segment_rounding_factor, 1),
        min_overlap_size_in_statistics=max(settings.audience_rounding_factor, 1),
        add_noise=settings.add_noise, drop_na_segments=settings.drop_na_segments,
        store_results_as_csv=settings.store_results_as_csv,
        hide_absolute_values_from_insights=settings.hide_absolute_values_from_insights))


def _seed_training_data(ss, training_data_dir_path, seed_audience_path, temp_dir):
    """A copy of the training data whose one label is membership of the seed."""
    with open(os.path.join(training_data_dir_path, "training_data.json"), encoding="utf-8") as f:
        description = json.load(f)
    labels = list(description["encoded_audience_types"].values())
    seed = ss.read.parquet(seed_audience_path).select("user_id").distinct().withColumn(
        SEED_LABEL, F.lit(1))
    data = (ss.read.parquet(os.path.join(training_data_dir_path, description["path"]))
            .drop(*labels).join(seed, "user_id", "left").fillna(0, subset=[SEED_LABEL]))
    folder = tempfile.mkdtemp(dir=temp_dir)
    write_parquet(data, folder, description["path"], temp_dir, partition_by=["scope"])
    description["columns"] = [c for c in description["columns"] if c not in labels]
    description["columns"].insert(3, SEED_LABEL)
    description["encoded_audience_types"] = {SEED_LABEL: SEED_LABEL}
    with open(os.path.join(folder, "training_data.json"), "w", encoding="utf-8") as f:
        json.dump(description, f)
    return folder


@dataclasses.dataclass(frozen=True)
class SeedScoringSettings:
    """The seed audience, the training data of the population, the models
    and whether the scored users are kept."""

    seed_audience_path: str
    training_data_dir_path: str
    model_types: Sequence[Any]
    store_scored_users: bool
    model_evaluation_config: Optional[ModelEvaluationConfig] = None


def score_users(ss: SparkSession, paths: NodePaths, settings: SeedScoringSettings) -> None:
    """Scores every user of the population by its likeness to the seed."""
    folder = _seed_training_data(ss, settings.training_data_dir_path,
                                 settings.seed_audience_path, paths.temp_dir)
    try:
        scoring.score_users(ss, paths, scoring.ScoringSettings(
            training_data_dir_path=folder, model_types=settings.model_types,
            store_scored_users=settings.store_scored_users,
            model_evaluation_config=settings.model_evaluation_config,
            evaluate_embeddings=True))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def score_users_for_model_evaluation(ss: SparkSession, paths: NodePaths, overlap_dir: str,
                                     training_data_dir_path: str,
                                     model_evaluation_config: Optional[ModelEvaluationConfig],
                                     model_types: Sequence[Any]) -> None:
    """The models of every audience type of the overlap, evaluated; no
    scored users are kept."""
    if not _read_overlap_metadata(overlap_dir):
        raise MediaDcrError.from_safe("The overlap holds no audience to evaluate models on")
    scoring.score_users(ss, paths, scoring.ScoringSettings(
        training_data_dir_path=training_data_dir_path, model_types=model_types,
        store_scored_users=False, model_evaluation_config=model_evaluation_config))


def retrieve_model_quality_report(paths: NodePaths, eval_dir: str) -> None:
    models.retrieve_model_quality_report(paths, eval_dir)


@timed("get_lookalike_audience_statistics")
def get_lookalike_audience_statistics(scored_users_dir: str, output_dir: str) -> None:
    statistics = [{"model_name": model["model_name"],
                   "num_users": r["num_users"],
                   "publisher_population_size": r["publisher_population_size"],
                   "num_audience_users_in_overlap": r["num_audience_users_in_overlap"],
                   "model_quality": r["model_quality"]}
                  for model in models.read_scored_users(scored_users_dir)
                  for r in model["results"]]
    with open(os.path.join(output_dir, "lookalike_statistics.json"), "w", encoding="utf-8") as f:
        json.dump({"statistics": statistics}, f)
