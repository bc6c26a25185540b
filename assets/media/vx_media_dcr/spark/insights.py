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


# The index of the count of users per audience type among the group
# counts: a grouping by no column.
_USERS = -1


def _user_key(column="user_id"):
    """A 64-bit hash of the user id, grouped and sorted on before the id
    itself: equal ids have equal keys, and ids that share a long prefix
    (as generated ids do) are told apart by the first eight bytes that a
    sort compares. The id stays in the grouping, so a collision of keys
    never merges two users."""
    return F.xxhash64(F.col(column)).alias("user_key")


def _group_structs(aggregations, values, first_of_user=None, first_of_interest=None):
    """One struct (index, first value, second value) per aggregation, for
    `F.inline`: the values of a row in each aggregation, the second null
    when the aggregation has one column. An aggregation without interest is
    given only where `first_of_interest` holds and the count of users only
    where `first_of_user` holds (when they are given): the caller's rows
    repeat those groups, once per interest, with nothing new in them."""
    def struct(index, columns):
        first = values[columns[0]] if columns else F.lit(None).cast("string")
        second = values[columns[1]] if len(columns) > 1 else F.lit(None).cast("string")
        return F.struct(F.lit(index).alias("aggregation"), first.alias("value1"),
                        second.alias("value2"))

    structs = []
    if first_of_user is not None:
        structs.append(F.when(first_of_user, struct(_USERS, [])))
    for index, columns in enumerate(aggregations):
        if first_of_interest is not None and INTEREST not in columns:
            structs.append(F.when(first_of_interest, struct(index, columns)))
        else:
            structs.append(struct(index, columns))
    return F.array(*structs)


def _counted(groups, leading, repeated):
    """Per (leading values, aggregation, values): the distinct non-null
    users and the rows. A row whose `repeated` column is false is its user's
    only row of the group and is summed; the others are counted distinct."""
    return groups.groupBy(*leading, "aggregation", "value1", "value2").agg(
        (F.sum(F.when(~F.col("repeated") & F.col("user_id").isNotNull(), 1).otherwise(0))
         + F.countDistinct(F.when(F.col("repeated"), F.col("user_id")))).alias("users"),
        F.count(F.lit(1)).alias("rows"))


def _counts_by_index(rows, aggregations, leading):
    result = {index: {} for index in range(len(aggregations))}
    for row in rows:
        index = row["aggregation"]
        if index == _USERS:
            continue
        values = (row["value1"], row["value2"])[:len(aggregations[index])]
        result[index][tuple(row[c] for c in leading) + values] = row["users"]
    return result


def grouping_set_counts(frame: DataFrame, aggregations: List[List[str]],
                        leading: Sequence[str] = ()) -> Dict[int, Dict[Group, int]]:
    """{aggregation index: {group tuple: distinct users}} for every
    aggregation (a list of columns, each preceded by the `leading` ones), in
    one job, over rows in which a user may have a group any number of times.
    A null user is in its groups but counts in none of them, as in a count
    of distinct users."""
    leading = list(leading)
    values = {c: F.col(c).cast("string") for c in frame.columns}
    groups = frame.select("user_id", *leading, F.lit(True).alias("repeated"),
                          F.inline(_group_structs(aggregations, values)))
    return _counts_by_index(_counted(groups, leading, "repeated").collect(), aggregations, leading)


def _per_user(ss, relevant_users_path, segments_path, demographics_path, overlap_path):
    """One row per relevant user (a null user id among them is one user of
    no segment, demographic or audience): the distinct interests, the
    distinct (age, gender) pairs and the distinct audience types of the
    user's matches, preceded by a null type for the whole population;
    missing values read "N/A". The four datasets meet in one shuffle by
    user instead of a join each."""
    def tagged(frame, relevant=False, interest=None, age=None, gender=None, audience_type=None):
        nothing = F.lit(None).cast("string")
        return frame.select(
            "user_id", F.lit(relevant).alias("relevant"),
            (interest if interest is not None else nothing).alias(INTEREST),
            F.when(F.lit(age is not None), F.struct(
                (age if age is not None else nothing).alias(AGE),
                (gender if gender is not None else nothing).alias(GENDER))).alias("demographic"),
            (audience_type if audience_type is not None else nothing).alias("audience_type"))

    known = F.col("user_id").isNotNull()
    parts = [
        tagged(ss.read.parquet(relevant_users_path).select("user_id"), relevant=True),
        tagged(ss.read.parquet(segments_path).where(known),
               interest=F.coalesce(F.col("segment").cast("string"), F.lit(NOT_AVAILABLE))),
        tagged(ss.read.parquet(overlap_path).where(known & F.col("audience_type").isNotNull()),
               audience_type=F.col("audience_type").cast("string")),
    ]
    if demographics_path is not None:
        parts.append(tagged(ss.read.parquet(demographics_path).where(known),
                            age=_or_not_available(AGE), gender=_or_not_available(GENDER)))
    tagged_rows = functools.reduce(lambda a, b: a.unionByName(b), parts)
    not_available = F.struct(F.lit(NOT_AVAILABLE).alias(AGE), F.lit(NOT_AVAILABLE).alias(GENDER))

    def distinct_or(column, default):
        return F.when(F.size(column) == 0, F.array(default)).otherwise(F.array_distinct(column))

    return (tagged_rows.groupBy(_user_key(), "user_id")
            .agg(F.max("relevant").alias("relevant"),
                 F.collect_list(INTEREST).alias("interests"),
                 F.collect_list("demographic").alias("demographics"),
                 F.collect_list("audience_type").alias("audience_types"))
            .where(F.col("relevant"))
            .select("user_id",
                    distinct_or(F.col("interests"), F.lit(NOT_AVAILABLE)).alias("interests"),
                    distinct_or(F.col("demographics"), not_available).alias("demographics"),
                    F.concat(F.array(F.lit(None).cast("string")),
                             F.array_distinct("audience_types")).alias("audience_types")))


def _insight_groups(per_user, aggregations):
    """The rows (audience type, aggregation, values) of every relevant user,
    an audience type of null standing for the whole population. A user's
    rows are the combinations of its audience types, interests and
    demographics, all distinct: with one demographic pair (nearly every
    user) each group comes once per user and type when the groups without
    interest are taken from the first interest only, so that only the
    users of several pairs need a count of distinct users."""
    rows = (per_user
            .select("user_id", (F.size("demographics") > 1).alias("repeated"), "interests",
                    "demographics", F.explode("audience_types").alias("audience_type"))
            .select("user_id", "repeated", "demographics", "audience_type",
                    F.posexplode("interests").alias("interest_position", INTEREST))
            .select("user_id", "repeated", "audience_type", "interest_position", INTEREST,
                    F.posexplode("demographics").alias("demographic_position", "demographic")))
    first_of_interest = F.col("interest_position") == 0
    first_of_user = first_of_interest & (F.col("demographic_position") == 0)
    values = {INTEREST: F.col(INTEREST), AGE: F.col("demographic")[AGE],
              GENDER: F.col("demographic")[GENDER]}
    return rows.select("user_id", "repeated", "audience_type", F.inline(
        _group_structs(aggregations, values, first_of_user, first_of_interest))) \
        .where(F.col("aggregation").isNotNull())


def _facts(ss, audiences_path, segments_path, demographics_path):
    """The audience types and the possible values of every column, as rows
    (kind, value) to collect with the group counts."""
    def tagged(kind, frame, value):
        return frame.select(F.lit(kind).alias("kind"), F.col(value).cast("string").alias("value"))

    audiences = ss.read.parquet(audiences_path).where(F.col("audience_type").isNotNull())
    parts = [
        tagged("type", audiences.select("audience_type").distinct(), "audience_type"),
        tagged(INTEREST, ss.read.parquet(segments_path).where(F.col("segment").isNotNull())
               .select("segment").distinct(), "segment"),
    ]
    if demographics_path is not None:
        demographics = ss.read.parquet(demographics_path)
        for column in (AGE, GENDER):
            parts.append(tagged(column, demographics.select(_or_not_available(column)).distinct(),
                                column))
    return functools.reduce(lambda a, b: a.unionByName(b), parts)


def insight_counts(ss: SparkSession, audiences_path: str, segments_path: str,
                   demographics_path: Optional[str], relevant_users_path: str, overlap_path: str,
                   aggregations: List[List[str]]
                   ) -> Tuple[List[str], Dict[str, int], int, Dict[str, List[str]],
                              Dict[int, Dict[Group, int]]]:
    """Everything the insights count, in one job: the audience types, the
    matched relevant users per type, the number of relevant users, the
    possible values of every column, and per aggregation the distinct users
    of every group in the population (key without type) and in the matched
    users of each type (key led by the type)."""
    per_user = _per_user(ss, relevant_users_path, segments_path, demographics_path, overlap_path)
    counts = _counted(_insight_groups(per_user, aggregations), ["audience_type"], "repeated")
    nothing = F.lit(None).cast("string")
    facts = _facts(ss, audiences_path, segments_path, demographics_path).select(
        "kind", nothing.alias("audience_type"), F.lit(None).cast("int").alias("aggregation"),
        F.col("value").alias("value1"), nothing.alias("value2"),
        F.lit(None).cast("long").alias("users"), F.lit(None).cast("long").alias("rows"))
    rows = counts.select(F.lit("count").alias("kind"), *counts.columns) \
        .unionByName(facts).collect()
    audience_types = sorted(r["value1"] for r in rows if r["kind"] == "type")
    possible_values = {kind: sorted(r["value1"] for r in rows if r["kind"] == kind)
                       for kind in ((INTEREST, AGE, GENDER) if demographics_path is not None
                                    else (INTEREST,))}
    counted = [r for r in rows if r["kind"] == "count"]
    users = [r for r in counted if r["aggregation"] == _USERS]
    audience_sizes = {r["audience_type"]: r["users"] for r in users if r["audience_type"] is not None}
    # Every relevant user id, a null one included, as the distinct ids count.
    users_count = sum(r["rows"] for r in users if r["audience_type"] is None)
    counts = _counts_by_index(counted, aggregations, ["audience_type"])
    return audience_types, audience_sizes, users_count, possible_values, counts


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

        with timer("counts"):
            audience_types, audience_sizes, users_count, possible_values, counts = insight_counts(
                ss, audiences_path, segments_path, demographics_path, relevant_users_path,
                overlap_path, aggregations)
            total_publisher = noise.add(users_count)
            noisy_audience_sizes = {t: noise.add(audience_sizes[t]) for t in sorted(audience_sizes)}
            addressable_counts = {i: {k[1:]: n for k, n in groups.items() if k[0] is None}
                                  for i, groups in counts.items()}
            overlap_counts = {i: {k: n for k, n in groups.items() if k[0] is not None}
                              for i, groups in counts.items()}

        entries: Dict[str, List[Dict[str, Any]]] = {t: [] for t in audience_types}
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
