"""Audience insights: how the matched users of each advertiser audience are
spread over the publisher's segments and demographics, against the whole
publisher population, with noisy counts and privacy thresholds."""

import dataclasses
import functools
import json
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple

from pyspark.sql import DataFrame, SparkSession
from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.metrics import (AGE, AGGREGATIONS_WITH_DEMOGRAPHICS, AGGREGATIONS_WITHOUT_DEMOGRAPHICS,
                              COUNT_COLUMNS, GENDER, INTEREST, NOT_AVAILABLE, RATIO_COLUMNS,
                              insight_id)
from ..common.noise import Noise
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .utils import shuffle_parallelism


@dataclasses.dataclass(frozen=True)
class InsightsSettings:
    """The inputs of the insights, the thresholds that hide small groups and
    how the result is published."""

    overlap_path: str
    audiences_path: str
    segments_path: Optional[str]
    relevant_users_path: str
    demographics_path: Optional[str] = None
    round_floats_to: int = 3
    min_postmatch_postround_segment_size: int = 50
    min_overlap_size_in_statistics: int = 150
    add_noise: bool = True
    drop_na_segments: bool = True
    store_results_as_csv: bool = False
    hide_absolute_values_from_insights: bool = False


Group = Tuple[object, ...]


@dataclasses.dataclass(frozen=True)
class AggregationCounts:
    """The counts of one aggregation the rows are made of: `addressable`
    maps each group to its distinct users, `overlap` each (type, group) to
    its distinct matched users; the sizes are per audience type."""

    audience_types: List[str]
    addressable: Dict[Group, int]
    overlap: Dict[Tuple[Any, Group], int]
    audience_sizes: Dict[str, int]
    noisy_audience_sizes: Dict[str, int]
    total_publisher: int


def _or_not_available(column):
    return F.coalesce(F.col(column).cast("string"), F.lit(NOT_AVAILABLE)).alias(column)


def _distinct_by_user(frame):
    """The distinct rows of `frame`, hash-partitioned by user, so that the
    join on the user that follows needs no further shuffle (a plain distinct
    shuffles by every column, and the join then shuffles again)."""
    return frame.repartition("user_id").distinct()


def publisher_base(ss: SparkSession, relevant_users_path: str, segments_path: str,
                   demographics_path: Optional[str]) -> Tuple[DataFrame, DataFrame]:
    """One row per relevant user and segment (and demographic row), missing
    values read as "N/A"."""
    users = _distinct_by_user(ss.read.parquet(relevant_users_path).select("user_id"))
    segments = _distinct_by_user(ss.read.parquet(segments_path)
                                 .select("user_id", F.col("segment").alias(INTEREST)))
    base = users.join(segments, "user_id", "left")
    if demographics_path is not None:
        demographics = _distinct_by_user(
            ss.read.parquet(demographics_path).select("user_id", AGE, GENDER))
        base = base.join(demographics, "user_id", "left")
    else:
        base = base.withColumn(AGE, F.lit(None)).withColumn(GENDER, F.lit(None))
    return base.select("user_id", _or_not_available(INTEREST), _or_not_available(AGE),
                       _or_not_available(GENDER)), users


def _facts(ss, audiences_path, segments_path, demographics_path, users, matched):
    """The audience types, the matched users per type, the number of
    relevant users and the possible values of every column, in one job:
    each is a small aggregate, and one job runs them side by side with a
    single round-trip to the driver."""

    def tagged(kind, frame, value, count=None):
        return frame.select(F.lit(kind).alias("kind"), F.col(value).cast("string").alias("value"),
                            (count if count is not None else F.lit(0)).cast("long").alias("n"))

    audiences = ss.read.parquet(audiences_path).where(F.col("audience_type").isNotNull())
    parts = [
        tagged("type", audiences.select("audience_type").distinct(), "audience_type"),
        tagged("size", matched.select("user_id", "audience_type").distinct()
               .groupBy("audience_type").count(), "audience_type", F.col("count")),
        tagged("users", users.groupBy().count(), "count", F.col("count")),
        tagged(INTEREST, ss.read.parquet(segments_path).where(F.col("segment").isNotNull())
               .select("segment").distinct(), "segment"),
    ]
    if demographics_path is not None:
        demographics = ss.read.parquet(demographics_path)
        for column in (AGE, GENDER):
            parts.append(tagged(column, demographics.select(_or_not_available(column)).distinct(),
                                column))
    rows = functools.reduce(lambda a, b: a.unionByName(b), parts).collect()
    audience_types = sorted(r["value"] for r in rows if r["kind"] == "type")
    audience_sizes = {r["value"]: r["n"] for r in rows if r["kind"] == "size"}
    (users_count,) = [r["n"] for r in rows if r["kind"] == "users"]
    possible_values = {kind: sorted(r["value"] for r in rows if r["kind"] == kind)
                       for kind in ((INTEREST, AGE, GENDER) if demographics_path is not None
                                    else (INTEREST,))}
    return audience_types, audience_sizes, users_count, possible_values


def grouping_set_counts(frame: DataFrame, aggregations: Sequence[Sequence[str]],
                        leading: Sequence[str] = ()) -> Dict[int, Dict[Group, int]]:
    """{aggregation index: {group tuple: distinct users}} for every
    aggregation (a list of columns, each preceded by the `leading` ones), in
    one job.

    The rows are gathered per user (and leading values) once, with the set
    of the user's groups in every aggregation; the sets are then unrolled
    and the users of each group counted, so that only one row per user is
    shuffled and the counts shuffled are as few as the groups. Counting the
    distinct users over grouping sets instead copies every row once per
    aggregation and shuffles all the copies. A null user is in its groups
    but counts in none of them, as in a count of distinct users.

    A group enters the set as one text, the JSON array of its aggregation's
    index and values: a set of texts holds each group once however the rows
    were split, where a set of structs was seen to keep the same group twice
    once the aggregation spilled to sorting (many users in one task), and so
    to count a user twice."""
    leading = list(leading)

    def encoded(index, aggregation):
        return F.to_json(F.array(F.lit(str(index)),
                                 *[F.col(c).cast("string") for c in aggregation]))

    per_user = frame.groupBy("user_id", *leading).agg(
        *[F.collect_set(encoded(index, aggregation)).alias(f"groups{index}")
          for index, aggregation in enumerate(aggregations)])
    groups = F.concat(*[F.col(f"groups{index}") for index in range(len(aggregations))])
    counted = (per_user.select("user_id", *leading, F.explode(groups).alias("group"))
               .groupBy(*leading, "group").agg(F.count("user_id").alias("users")))
    result: Dict[int, Dict[Group, int]] = {index: {} for index in range(len(aggregations))}
    for row in counted.collect():
        index, *values = json.loads(row["group"])
        result[int(index)][tuple(row[c] for c in leading) + tuple(values)] = row["users"]
    return result


def aggregation_rows(columns: List[str], counts: AggregationCounts, noise: Noise,
                     settings: InsightsSettings) -> Dict[str, List[list]]:
    """The kept rows per audience type of one aggregation. Noise is drawn in
    byte order of groups and types, so the same seed gives the same numbers."""
    audience_types, addressable, overlap = counts.audience_types, counts.addressable, counts.overlap
    audience_sizes, noisy_audience_sizes = counts.audience_sizes, counts.noisy_audience_sizes
    total_publisher, round_floats_to = counts.total_publisher, settings.round_floats_to
    min_postmatch_postround_segment_size = settings.min_postmatch_postround_segment_size
    min_overlap_size_in_statistics = settings.min_overlap_size_in_statistics
    drop_na_segments = settings.drop_na_segments
    hide_absolute_values_from_insights = settings.hide_absolute_values_from_insights
    noisy_addressable = {group: noise.add(addressable[group]) for group in sorted(addressable)}
    noisy_overlap = {key: noise.add(overlap[key]) for key in sorted(overlap)}
    rows_by_type = {}
    for audience_type in audience_types:
        rows = []
        audience_size = audience_sizes.get(audience_type, 0)
        noisy_audience_size = noisy_audience_sizes.get(audience_type, 0)
        for group in sorted(noisy_addressable):
            if drop_na_segments and INTEREST in columns and \
                    group[columns.index(INTEREST)] == NOT_AVAILABLE:
                continue
            count = noisy_overlap.get((audience_type, group), 0)
            addressable_size = noisy_addressable[group]
            if count < min_postmatch_postround_segment_size \
                    or audience_size < min_overlap_size_in_statistics:
                continue
            if total_publisher == 0 or addressable_size == 0:
                continue  # no affinity without a share of the population
            share_in_addressable = addressable_size / total_publisher
            share_in_overlap = count / noisy_audience_size if noisy_audience_size else 0.0
            affinity = share_in_overlap / share_in_addressable
            row = list(group) + [round(affinity, round_floats_to),
                                 round(share_in_overlap, round_floats_to),
                                 round(share_in_addressable, round_floats_to)]
            if not hide_absolute_values_from_insights:
                row += [addressable_size, count]
            rows.append(row)
        rows_by_type[audience_type] = rows
    return rows_by_type


@timed("data_insights")
def compute_data_insights(ss: SparkSession, paths: NodePaths, settings: InsightsSettings) -> None:
    log = get_logger()
    output_dir = paths.output_dir
    overlap_path, audiences_path = settings.overlap_path, settings.audiences_path
    segments_path, relevant_users_path = settings.segments_path, settings.relevant_users_path
    demographics_path = settings.demographics_path
    min_postmatch_postround_segment_size = settings.min_postmatch_postround_segment_size
    min_overlap_size_in_statistics = settings.min_overlap_size_in_statistics
    add_noise, store_results_as_csv = settings.add_noise, settings.store_results_as_csv
    hide_absolute_values_from_insights = settings.hide_absolute_values_from_insights
    with shuffle_parallelism(ss, [relevant_users_path, segments_path, demographics_path,
                                  overlap_path]):
        if segments_path is None or not os.path.exists(segments_path):
            raise MediaDcrError.from_safe("Computation of data insights requires segments information")
        if store_results_as_csv:
            raise MediaDcrError.from_safe("Insights are only written as JSON")
        noise = Noise(add_noise)
        aggregations = (AGGREGATIONS_WITH_DEMOGRAPHICS if demographics_path is not None
                        else AGGREGATIONS_WITHOUT_DEMOGRAPHICS)
        log.info("Filter w/ min_postmatch_postround_segment_size: %s", min_postmatch_postround_segment_size)
        log.info("Filter w/ min_overlap_size_in_statistics: %s", min_overlap_size_in_statistics)

        with timer("publisher_base"):
            base, users = publisher_base(ss, relevant_users_path, segments_path, demographics_path)
            base.cache()
            matched_pairs = _distinct_by_user(
                ss.read.parquet(overlap_path).select("user_id", "audience_type"))
            matched = base.join(matched_pairs, "user_id")
            matched.cache()
            audience_types, audience_sizes, users_count, possible_values = _facts(
                ss, audiences_path, segments_path, demographics_path, users, matched)
            total_publisher = noise.add(users_count)
            noisy_audience_sizes = {t: noise.add(audience_sizes[t]) for t in sorted(audience_sizes)}

        entries: Dict[str, List[Dict[str, Any]]] = {t: [] for t in audience_types}
        try:
            with timer("aggregations"):
                # The whole population and the matched users in one job:
                # population rows carry no audience type (a matched row
                # always has one).
                population = base.withColumn("audience_type", F.lit(None).cast("string"))
                counts = grouping_set_counts(population.unionByName(matched), aggregations,
                                             leading=["audience_type"])
                addressable_counts = {i: {k[1:]: n for k, n in groups.items() if k[0] is None}
                                      for i, groups in counts.items()}
                overlap_counts = {i: {k: n for k, n in groups.items() if k[0] is not None}
                                  for i, groups in counts.items()}
        finally:
            matched.unpersist()
            base.unpersist()
        for index, columns in enumerate(aggregations):
            overlap = {(key[0], key[1:]): count for key, count in overlap_counts[index].items()}
            rows_by_type = aggregation_rows(
                columns, AggregationCounts(audience_types, addressable_counts[index], overlap,
                                           audience_sizes, noisy_audience_sizes, total_publisher),
                noise, settings)
            result_columns = columns + RATIO_COLUMNS
            if not hide_absolute_values_from_insights:
                result_columns = result_columns + COUNT_COLUMNS
            for audience_type in audience_types:
                entries[audience_type].append({
                    "id": insight_id(audience_type, columns),
                    "aggregation": [{"column": c, "possible_values": possible_values[c]}
                                    for c in columns],
                    "audience_type": audience_type,
                    "rows": rows_by_type[audience_type],
                    "columns": result_columns,
                })

        result: Dict[str, Any] = {}
        if not hide_absolute_values_from_insights:
            result["total_publisher"] = total_publisher
        result["audiences"] = [{"audience_type": t, "aggregations": entries[t]} for t in audience_types]
        with open(os.path.join(output_dir, "segments.json"), "w", encoding="utf-8") as f:
            json.dump(result, f, separators=(",", ":"))
        log.info("Wrote insights of %d audiences", len(audience_types))
