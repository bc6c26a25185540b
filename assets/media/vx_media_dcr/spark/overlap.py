"""Overlap of the advertiser's audiences with the publisher's users."""

import dataclasses
import json
import os
from typing import TYPE_CHECKING, Any, Dict, List, Tuple

from pyspark.sql import DataFrame, SparkSession
from pyspark.sql import functions as F

from ..common.logger import get_logger
from ..common.noise import Noise
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .utils import parquet_value_counts, shuffle_parallelism, write_parquet, write_parquet_rows

if TYPE_CHECKING:
    import pyarrow as pa


def _statistics_schema() -> "pa.Schema":
    import pyarrow as pa

    return pa.schema([("audience_type", pa.string()), ("advertiser_size", pa.int64()),
                      ("overlap_size", pa.int64())])


def matched_users(matching: DataFrame, audiences: DataFrame) -> DataFrame:
    """One row per (publisher user, audience type) sharing a matching id,
    with the smallest shared matching id."""
    return (matching.where(F.col("user_id").isNotNull() & F.col("matching_id").isNotNull())
            .join(audiences.where(F.col("audience_type").isNotNull()), "matching_id")
            .groupBy("user_id", "audience_type")
            .agg(F.min("matching_id").alias("matching_id")))


def overlap_statistics(advertiser_sizes: Dict[str, int], overlap_sizes: Dict[str, int],
                       min_overlap_size_in_statistics: int, noise: Noise) -> List[Tuple[str, int, int]]:
    """(audience type, advertiser size, overlap size) per advertiser audience
    type in byte order of the types, both sizes noisy; an overlap below the
    threshold (after noise) becomes 0."""
    rows = []
    for audience_type in sorted(advertiser_sizes):
        advertiser_size = noise.add(advertiser_sizes[audience_type])
        overlap_size = noise.add(overlap_sizes.get(audience_type, 0))
        if overlap_size < min_overlap_size_in_statistics:
            overlap_size = 0
        rows.append((audience_type, advertiser_size, overlap_size))
    return rows


def overlap_json(rows: List[Tuple[str, int, int]],
                 hide_absolute_values_from_insights: bool) -> Dict[str, List[Dict[str, Any]]]:
    if hide_absolute_values_from_insights:
        entries: List[Dict[str, Any]] = [{"audience_type": t} for t, _, _ in rows]
    else:
        # The overlap shown never exceeds the audience it is part of.
        entries = [{"audience_type": t, "advertiser_size": a, "overlap_size": min(o, a)}
                   for t, a, o in rows]
    return {"overlap_statistics": entries}


@dataclasses.dataclass(frozen=True)
class OverlapSettings:
    """The inputs of the overlap and how its statistics are published."""

    matching_path: str
    audiences_path: str
    min_overlap_size_in_statistics: int
    add_noise: bool = True
    hide_absolute_values_from_insights: bool = False


@timed("overlap_basic")
def overlap_basic(ss: SparkSession, paths: NodePaths, settings: OverlapSettings) -> None:
    log = get_logger()
    matching_path, audiences_path = settings.matching_path, settings.audiences_path
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    min_overlap_size_in_statistics = settings.min_overlap_size_in_statistics
    add_noise = settings.add_noise
    hide_absolute_values_from_insights = settings.hide_absolute_values_from_insights
    with shuffle_parallelism(ss, [matching_path, audiences_path]):
        noise = Noise(add_noise)
        matching = ss.read.parquet(matching_path).select("user_id", "matching_id")
        audiences = ss.read.parquet(audiences_path).select("matching_id", "audience_type")

        with timer("matched_users"):
            matched_path = write_parquet(matched_users(matching, audiences), output_dir,
                                         "overlap.parquet", temp_dir)

        with timer("statistics"):
            # Both sizes per type are a handful of numbers: the driver reads
            # them from the files (the overlap it has just written) rather
            # than starting a job that reads both datasets again.
            overlap_sizes = parquet_value_counts(matched_path, "audience_type")
            advertiser_sizes = parquet_value_counts(audiences_path, "audience_type")
            if overlap_sizes is None or advertiser_sizes is None:
                matched = ss.read.parquet(matched_path)
                # Both sizes per type in one job: the advertiser's rows and
                # the matched users, told apart by a tag.
                sizes = (audiences.where(F.col("audience_type").isNotNull())
                         .select(F.lit(0).alias("side"), "audience_type")
                         .unionByName(matched.select(F.lit(1).alias("side"), "audience_type"))
                         .groupBy("side", "audience_type").count().collect())
                advertiser_sizes = {r["audience_type"]: r["count"] for r in sizes if r["side"] == 0}
                overlap_sizes = {r["audience_type"]: r["count"] for r in sizes if r["side"] == 1}
            # No count: the overlap is published only with noise, and in
            # debug mode every role reads the log.
            log.info("Matched %d audience types", len(overlap_sizes))
            rows = overlap_statistics(advertiser_sizes, overlap_sizes,
                                      min_overlap_size_in_statistics, noise)
            write_parquet_rows(rows, _statistics_schema(), output_dir, "overlap_statistics.parquet")

        with open(os.path.join(output_dir, "overlap.json"), "w", encoding="utf-8") as f:
            json.dump(overlap_json(rows, hide_absolute_values_from_insights), f, indent=2)
