"""The audience builder's computations over the shared media modules: the
publisher's population, the overlap, insights, training data and the
lookalike models, with the inputs and outputs of audience builder rooms."""

import json
import os
import shutil
import tempfile

from pyspark.sql import functions as F

from . import insights, relevant_users, score_users as scoring
from ..common import models
from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.noise import Noise
from ..common.rounding import round_to
from ..common.timing import timed
from .utils import write_parquet

OVERLAP_NAME = "overlap.parquet"
OVERLAP_METADATA_NAME = "overlap.metadata.json"
SEED_LABEL = "seed"


@timed("compute_relevant_users")
def compute_relevant_users(temp_dir, output_dir, matching_path, segments_path, embeddings_path, ss):
    """The publisher's users described by embeddings or segments; without
    either, every matchable user in the scope "NO_SCOPE"."""
    if segments_path is None and embeddings_path is None:
        users = (ss.read.parquet(matching_path).select("user_id")
                 .where(F.col("user_id").isNotNull()).distinct()
                 .select("user_id", F.lit(relevant_users.NO_SCOPE).alias("scope")))
        write_parquet(users, output_dir, "relevant_users.parquet", temp_dir)
        return
    relevant_users.compute_relevant_users(output_dir, ss, segments_path=segments_path,
                                          embeddings_path=embeddings_path, temp_dir=temp_dir)


@timed("overlap_basic")
def overlap_basic(audiences_path, matching_path, output_dir, temp_dir, add_noise, ss):
    """The matched (publisher user, audience type) pairs, and per audience
    type of the advertiser its size and its overlap count (noisy)."""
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
def overlap_statistics(output_dir, overlap_dir, hide_absolute_values_from_insights):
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
    with open(os.path.join(output_dir, "overlap_statistics.json"), "w", encoding="utf-8") as f:
        json.dump({"overlap_statistics": entries}, f)


def _statistics_file(overlap_dir, temp_dir):
    """The overlap's audience types in the form the training data reads."""
    path = os.path.join(tempfile.mkdtemp(dir=temp_dir), "overlap.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"overlap_statistics": [{"audience_type": t} for t in
                                          sorted(_read_overlap_metadata(overlap_dir))]}, f)
    return path


@timed("prepare_user_data")
def prepare_training_data(temp_dir, output_dir, ss, relevant_users_path, segments_file,
                          matching_file, overlap_dir, embeddings_file=None, demographics_file=None):
    scoring.prepare_training_data(
        ss, segments_file if os.path.exists(segments_file) else None,
        os.path.join(overlap_dir, OVERLAP_NAME), _statistics_file(overlap_dir, temp_dir),
        relevant_users_path, matching_file, temp_dir=temp_dir, output_dir=output_dir,
        demographics_file=demographics_file, embeddings_file=embeddings_file)


def compute_data_insights(output_dir, ss, overlap_path, matching_path, segments_path,
                          relevant_users_path, demographics_path, round_floats_to,
                          audience_rounding_factor, segment_rounding_factor, add_noise,
                          drop_na_segments, store_results_as_csv,
                          hide_absolute_values_from_insights, temp_dir="/scratch"):
    """Insights of every audience type of the overlap; segments smaller than
    the segment rounding factor after matching are not shown."""
    insights.compute_data_insights(
        ss, output_dir, overlap_path, overlap_path, matching_path, segments_path,
        relevant_users_path, demographics_path=demographics_path, round_floats_to=round_floats_to,
        min_postmatch_postround_segment_size=max(segment_rounding_factor, 1),
        min_overlap_size_in_statistics=max(audience_rounding_factor, 1), add_noise=add_noise,
        drop_na_segments=drop_na_segments, store_results_as_csv=store_results_as_csv,
        hide_absolute_values_from_insights=hide_absolute_values_from_insights, temp_dir=temp_dir)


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


def score_users(output_dir, ss, seed_audience_path, training_data_dir_path,
                model_evaluation_config, model_types, store_scored_users, temp_dir=None):
    """Scores every user of the population by its likeness to the seed."""
    temp_dir = temp_dir or os.environ.get("TZR_TEST_ROOT", "") + "/scratch"
    folder = _seed_training_data(ss, training_data_dir_path, seed_audience_path, temp_dir)
    try:
        scoring.score_users(ss, output_dir, folder, model_evaluation_config, model_types,
                            store_scored_users, temp_dir=temp_dir)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def score_users_for_model_evaluation(output_dir, ss, overlap_dir, training_data_dir_path,
                                     model_evaluation_config, model_types, temp_dir=None):
    """The models of every audience type of the overlap, evaluated; no
    scored users are kept."""
    temp_dir = temp_dir or os.environ.get("TZR_TEST_ROOT", "") + "/scratch"
    if not _read_overlap_metadata(overlap_dir):
        raise MediaDcrError.from_safe("The overlap holds no audience to evaluate models on")
    scoring.score_users(ss, output_dir, training_data_dir_path, model_evaluation_config,
                        model_types, False, temp_dir=temp_dir)


def retrieve_model_quality_report(output_dir, eval_dir):
    models.retrieve_model_quality_report(output_dir, eval_dir)


@timed("get_lookalike_audience_statistics")
def get_lookalike_audience_statistics(scored_users_dir, output_dir):
    statistics = [{"model_name": model["model_name"],
                   "num_users": r["num_users"],
                   "publisher_population_size": r["publisher_population_size"],
                   "num_audience_users_in_overlap": r["num_audience_users_in_overlap"],
                   "model_quality": r["model_quality"]}
                  for model in models.read_scored_users(scored_users_dir)
                  for r in model["results"]]
    with open(os.path.join(output_dir, "lookalike_statistics.json"), "w", encoding="utf-8") as f:
        json.dump({"statistics": statistics}, f)
