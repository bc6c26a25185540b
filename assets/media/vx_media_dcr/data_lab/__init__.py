"""Statistics of a data lab: what the publisher's validated datasets hold,
so that the publisher can judge them before pairing the lab with a media room.

The configuration ("datalab_config.json") names the Parquet dataset of each
kind the lab provides: users (user id to matching id, always present),
segments, demographics and embeddings (each may be null). The statistics are
counts and distributions over users; a user counts once per category however
many rows name them. Missing demographic values are counted under "N/A".
Only the result holds category labels (segments, ages, genders), and it is
the publisher's own; the log gets counts and file names only."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.timing import timed, timer

NOT_AVAILABLE = "N/A"
CONFIG_KEYS = ("dataset_users", "dataset_segments", "dataset_demographics", "dataset_embeddings")


@dataclasses.dataclass
class DatasetConfig:
    path: str


@dataclasses.dataclass
class Config:
    dataset_users: DatasetConfig
    dataset_segments: Optional[DatasetConfig]
    dataset_demographics: Optional[DatasetConfig]
    dataset_embeddings: Optional[DatasetConfig]

    @staticmethod
    def load(path: str) -> "Config":
        if not os.path.exists(path):
            raise MediaDcrError.from_safe(f"Cannot load config from path '{path}' as it does not exist")
        with open(path, encoding="utf-8") as f:
            try:
                values = json.load(f)
            except ValueError:
                raise MediaDcrError.from_safe("The data lab configuration is not valid JSON") from None
        if not isinstance(values, dict):
            raise MediaDcrError.from_safe("The data lab configuration must be a JSON object")
        datasets = {key: _dataset(values, key) for key in CONFIG_KEYS}
        if datasets["dataset_users"] is None:
            raise MediaDcrError.from_safe("The data lab configuration names no users dataset")
        config = Config(**datasets)
        get_logger().info("Loaded data lab config with datasets: %s",
                          ", ".join(k for k in CONFIG_KEYS if datasets[k] is not None))
        return config

    def input_paths(self) -> List[str]:
        """The paths the statistics read: users first, then embeddings,
        demographics and segments when the lab has them."""
        others = (self.dataset_embeddings, self.dataset_demographics, self.dataset_segments)
        return [self.dataset_users.path] + [d.path for d in others if d is not None]


def _dataset(values, key):
    entry = values.get(key)
    if entry is None:
        return None
    if not isinstance(entry, dict) or not isinstance(entry.get("path"), str):
        raise MediaDcrError.from_safe(f"The configuration value '{key}' must be null or hold a 'path'")
    return DatasetConfig(entry["path"])


def _read(ss, dataset, kind):
    try:
        return ss.read.parquet(dataset.path)
    except Exception as error:  # noqa: BLE001 - Spark reports a missing path in many ways
        raise MediaDcrError(f"The {kind} dataset could not be read",
                            f"The {kind} dataset could not be read: {type(error).__name__}") from None


def _per_count(frame, key, label):
    """How many users have 1, 2, ... distinct values, as rows
    {label: k, "users": n} in increasing k."""
    counts = frame.groupBy("user_id").agg(F.countDistinct(key).alias("k")).groupBy("k").count()
    return [{label: int(row["k"]), "users": int(row["count"])} for row in counts.orderBy("k").collect()]


def _distribution(frame, column, label):
    """Distinct users per value of `column`, most users first, then by value."""
    values = frame.select("user_id", F.coalesce(F.col(column).cast("string"), F.lit(NOT_AVAILABLE))
                          .alias("value")).distinct()
    counts = values.groupBy("value").count().orderBy(F.desc("count"), F.asc("value")).collect()
    return [{label: row["value"], "users": int(row["count"])} for row in counts]


def _users_in(frame, users):
    return frame.select("user_id").distinct().join(users, "user_id", "inner").count()


def _users_statistics(frame):
    return {
        "num_rows": frame.count(),
        "num_users": frame.select("user_id").distinct().count(),
        "num_matching_ids": frame.select("matching_id").distinct().count(),
        "matching_ids_per_user": _per_count(frame, "matching_id", "matching_ids"),
    }


def _segments_statistics(frame, users):
    # A (user, segment) pair counts once, however often it is listed.
    pairs = frame.select("user_id", "segment").distinct()
    return {
        "num_rows": frame.count(),
        "num_users": pairs.select("user_id").distinct().count(),
        "num_users_in_matching": _users_in(pairs, users),
        "segments": _distribution(pairs, "segment", "segment"),
        "segments_per_user": _per_count(pairs, "segment", "segments"),
    }


def _demographics_statistics(frame, users):
    return {
        "num_rows": frame.count(),
        "num_users": frame.select("user_id").distinct().count(),
        "num_users_in_matching": _users_in(frame, users),
        "age": _distribution(frame, "age", "age"),
        "gender": _distribution(frame, "gender", "gender"),
    }


def _embeddings_statistics(frame, users):
    columns = [c for c in frame.columns if c.startswith("e") and c[1:].isdigit()]
    return {
        "num_rows": frame.count(),
        "num_users": frame.select("user_id").distinct().count(),
        "num_users_in_matching": _users_in(frame, users),
        "num_embeddings": len(columns),
    }


@timed("compute_statistics")
def compute_statistics(ss: SparkSession, config: Config, paths: NodePaths) -> Dict[str, Any]:
    """The statistics of every dataset the configuration names (null for
    those it does not); the output folder of `paths` receives the timer
    report."""
    log = get_logger()
    with timer("users"):
        users_frame = _read(ss, config.dataset_users, "users")
        result = {"users": _users_statistics(users_frame)}
        users = users_frame.select("user_id").distinct()
    log.info("Users dataset: %d rows", result["users"]["num_rows"])
    parts = (("segments", config.dataset_segments, _segments_statistics),
             ("demographics", config.dataset_demographics, _demographics_statistics),
             ("embeddings", config.dataset_embeddings, _embeddings_statistics))
    for kind, dataset, statistics in parts:
        if dataset is None:
            result[kind] = None
            continue
        with timer(kind):
            result[kind] = statistics(_read(ss, dataset, kind), users)
        log.info("%s dataset: %d rows", kind.capitalize(), result[kind]["num_rows"])
    return result
