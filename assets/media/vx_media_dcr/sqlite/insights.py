"""Audience insights of a lookalike room in SQLite: how the advertiser's
audiences (the consentless overlap) or the lookalike lists made from them
(the modelled audiences) are spread over the publisher's segments and
demographics, compared with the publisher's whole population.

Both kinds share one computation: the preparation step fills the working
database with the audiences and their members, `compute_data_insights`
does the rest."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional, Tuple

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.metrics import (
    AGGREGATIONS_WITH_DEMOGRAPHICS,
    AGGREGATIONS_WITHOUT_DEMOGRAPHICS,
    COUNT_COLUMNS,
    NOT_AVAILABLE,
    RATIO_COLUMNS,
    reach_insight_id,
)
from ..common.noise import Noise
from ..common.paths import NodePaths
from ..common.rounding import round_to
from ..common.timing import timed, timer
from .db import attach, connect, execute, table_exists

REACH_SEPARATOR = "@@"
NO_DEMOGRAPHICS_CODE = -2
NO_SEGMENTS = "Computation of data insights requires segments information"


def split_reach(audience_type: str) -> Tuple[str, Optional[float]]:
    """("name", reach) for a type written as name@@reach, else (type, None)."""
    name, separator, reach = audience_type.rpartition(REACH_SEPARATOR)
    if separator:
        try:
            return name, float(reach)
        except ValueError:
            pass
    return audience_type, None


def _create_audience_tables(db):
    for table in ("audience", "advertiser_members", "matched"):
        execute(db, f"DROP TABLE IF EXISTS {table}")
    execute(db, "CREATE TABLE audience (id INTEGER PRIMARY KEY, audience_type TEXT NOT NULL, "
                "reach REAL)")
    execute(db, "CREATE TABLE matched (audience INTEGER NOT NULL, user_id TEXT NOT NULL, "
                "match_key NOT NULL)")


@timed("prepare_advertiser_data")
def prepare_advertiser_data(db_path: str, audiences_path: str) -> None:
    """The advertiser's audiences as uploaded: their members are matching
    ids, matched to publisher users by the insights."""
    with connect(db_path) as db:
        _create_audience_tables(db)
        attach(db, audiences_path, "audiences")
        types = db.execute("SELECT code, audience_type FROM audiences.audience_type_map "
                           "ORDER BY code").fetchall()
        db.executemany("INSERT INTO audience VALUES (?, ?, ?)",
                       [(code, *split_reach(name)) for code, name in types])
        execute(db, "CREATE TABLE advertiser_members AS SELECT audience_type AS audience, "
                    "matching_id FROM audiences.advertiser")
        execute(db, "CREATE INDEX advertiser_members_matching_id "
                    "ON advertiser_members (matching_id)")
        db.execute("DETACH DATABASE audiences")


@timed("prepare_advertiser_data_for_created_audiences")
def prepare_advertiser_data_for_created_audiences(db_path: str, paths: NodePaths,
                                                  created_audiences_dir: str,
                                                  created_audiences_config_path: str) -> None:
    """The lookalike lists written for the activated audiences: each list is
    an audience of its (type, reach), its members the publisher users in it.
    Without lists (none activated yet) there is no audience."""
    lists = []
    if os.path.isfile(created_audiences_config_path):
        with open(created_audiences_config_path, encoding="utf-8") as f:
            lists = json.load(f)["activated_audiences"]
    with connect(db_path) as db:
        _create_audience_tables(db)
        db.execute("BEGIN")
        for index, entry in enumerate(lists):
            db.execute("INSERT INTO audience VALUES (?, ?, ?)",
                       (index, entry["audience_type"], float(entry["reach"])))
            with open(os.path.join(created_audiences_dir, entry["users_file"]),
                      encoding="utf-8", newline="\n") as users:
                db.executemany("INSERT INTO matched VALUES (?, ?, ?)",
                               ((index, u, u) for u in _list_ids(users)))
        db.execute("COMMIT")
    get_logger().info("Prepared %d created audiences", len(lists))


def _list_ids(lines):
    """The ids of a user list, each line one id as the dataset holds it (spaces
    at either end and the empty id included) followed by a line feed."""
    for line in lines:
        yield line[:-1] if line.endswith("\n") else line


def _counter(add_noise, round_counts_to):
    """What a published count goes through: noise, or rounding to a multiple
    of `round_counts_to`, or nothing."""
    if add_noise:
        return Noise(enabled=True).add
    if round_counts_to:
        return lambda value: round_to(value, round_counts_to)
    return int


def _value_maps(db, with_demographics):
    def read(table, column, schema):
        rows = db.execute(f"SELECT code, {column} FROM {schema}.{table}").fetchall()
        return dict(rows)

    maps = {"interest": read("segment_map", "segment", "segments")}
    if with_demographics:
        maps["age"] = read("age_map", "age", "demographics")
        maps["gender"] = read("gender_map", "gender", "demographics")
    return maps




def _ratio(numerator, denominator):
    return numerator / denominator if denominator else None


@dataclasses.dataclass(frozen=True)
class InsightsSettings:
    """The publisher's inputs of the insights (the matching file when the
    advertiser's audiences are still to be matched), how counts are made
    private and the thresholds that hide small groups."""

    segments_path: Optional[str]
    relevant_users_path: str
    demographics_path: Optional[str] = None
    matching_path: Optional[str] = None
    round_counts_to: Optional[int] = None
    round_floats_to: int = 3
    min_postmatch_postround_segment_size: int = 100
    min_overlap_size_in_statistics: int = 150
    drop_na_segments: bool = True
    store_results_as_csv: bool = False
    add_noise: bool = True
    hide_absolute_values_from_insights: bool = False


@timed("data_insights")
def compute_data_insights(db_path: str, paths: NodePaths, settings: InsightsSettings) -> None:
    """The insights of the audiences prepared in the working database `db_path`."""
    output_dir = paths.output_dir
    segments_path, relevant_users_path = settings.segments_path, settings.relevant_users_path
    demographics_path, matching_path = settings.demographics_path, settings.matching_path
    round_counts_to, round_floats_to = settings.round_counts_to, settings.round_floats_to
    min_postmatch_postround_segment_size = settings.min_postmatch_postround_segment_size
    min_overlap_size_in_statistics = settings.min_overlap_size_in_statistics
    drop_na_segments, store_results_as_csv = settings.drop_na_segments, settings.store_results_as_csv
    add_noise = settings.add_noise
    hide_absolute_values_from_insights = settings.hide_absolute_values_from_insights
    if store_results_as_csv:
        raise ValueError("Insights are only written as JSON")
    if segments_path is None or not os.path.isfile(segments_path):
        raise MediaDcrError.from_safe(NO_SEGMENTS)
    with_demographics = demographics_path is not None and os.path.isfile(demographics_path)
    count = _counter(add_noise, round_counts_to)
    log = get_logger()
    with connect(db_path) as db:
        attach(db, segments_path, "segments")
        attach(db, relevant_users_path, "relevant")
        if demographics_path is not None and with_demographics:
            attach(db, demographics_path, "demographics")
        if matching_path is not None:
            if not table_exists(db, "advertiser_members"):
                raise ValueError("The advertiser's audiences were not prepared")
            attach(db, matching_path, "matching")
            with timer("match"):
                execute(db, """
                    INSERT INTO matched
                    SELECT a.audience, p.user_id, MIN(p.matching_id)
                    FROM advertiser_members a
                    JOIN matching.publisher p ON p.matching_id = a.matching_id
                    WHERE p.user_id IN (SELECT user_id FROM relevant.relevant_publisher_user_ids)
                    GROUP BY a.audience, p.user_id""")
        execute(db, "CREATE INDEX IF NOT EXISTS matched_user_id ON matched (user_id)")

        with timer("publisher_base"):
            execute(db, "DROP TABLE IF EXISTS base")
            if with_demographics:
                age, gender = "COALESCE(d.age, -1)", "COALESCE(d.gender, -1)"
                join = "LEFT JOIN demographics.demographics d ON d.user_id = r.user_id"
                parameters: Tuple[int, ...] = ()
            else:
                # Every user falls in one group of the absent demographics.
                age, gender, join = "?", "?", ""
                parameters = (NO_DEMOGRAPHICS_CODE, NO_DEMOGRAPHICS_CODE)
            execute(db, f"""
                CREATE TABLE base AS
                SELECT r.user_id AS user_id, COALESCE(s.segment, -1) AS interest,
                       {age} AS age, {gender} AS gender
                FROM relevant.relevant_publisher_user_ids r
                LEFT JOIN segments.segments s ON s.user_id = r.user_id
                {join}""", parameters)
            execute(db, "CREATE INDEX base_user_id ON base (user_id)")

        population = db.execute("SELECT COUNT(*) FROM relevant.relevant_publisher_user_ids"
                                ).fetchone()[0]
        total_publisher = count(population)
        audiences = db.execute("SELECT id, audience_type, reach FROM audience "
                               "ORDER BY audience_type, reach, id").fetchall()
        sizes = dict(db.execute("SELECT audience, COUNT(DISTINCT match_key) FROM matched "
                                "GROUP BY audience").fetchall())
        raw_size = {a: sizes.get(a, 0) for a, _, _ in audiences}
        counted_size = {a: count(raw_size[a]) for a, _, _ in audiences}
        maps = _value_maps(db, with_demographics)
        aggregations = (AGGREGATIONS_WITH_DEMOGRAPHICS if with_demographics
                        else AGGREGATIONS_WITHOUT_DEMOGRAPHICS)
        value_columns = RATIO_COLUMNS + ([] if hide_absolute_values_from_insights
                                         else COUNT_COLUMNS)

        entries: Dict[int, List[Dict[str, Any]]] = {a: [] for a, _, _ in audiences}
        for columns in aggregations:
            with timer("aggregation", tags={"columns": columns}):
                grouped = ", ".join(columns)
                groups = db.execute(f"SELECT {grouped}, COUNT(DISTINCT user_id) FROM base "
                                    f"GROUP BY {grouped} ORDER BY {grouped}").fetchall()
                addressable = {tuple(g[:-1]): count(g[-1]) for g in groups}
                overlaps = db.execute(
                    f"SELECT m.audience, {', '.join('b.' + c for c in columns)}, "
                    f"COUNT(DISTINCT m.match_key) FROM matched m "
                    f"JOIN base b ON b.user_id = m.user_id "
                    f"GROUP BY m.audience, {', '.join('b.' + c for c in columns)} "
                    f"ORDER BY m.audience, {', '.join('b.' + c for c in columns)}").fetchall()
                counted = {}
                for row in overlaps:
                    counted[(row[0], tuple(row[1:-1]))] = count(row[-1])
                for audience, audience_type, reach in audiences:
                    rows = []
                    for group, group_size in addressable.items():
                        overlap = counted.get((audience, group), 0)
                        share_in_addressable = _ratio(group_size, total_publisher)
                        share_in_overlap = _ratio(overlap, counted_size[audience]) or 0.0
                        affinity = (_ratio(share_in_overlap, share_in_addressable)
                                    if share_in_addressable is not None else None)
                        if (overlap < min_postmatch_postround_segment_size
                                or raw_size[audience] < min_overlap_size_in_statistics
                                or affinity is None):
                            continue
                        texts = [maps[c].get(code, NOT_AVAILABLE) for c, code in zip(columns, group)]
                        if (drop_na_segments and "interest" in columns
                                and texts[columns.index("interest")] == NOT_AVAILABLE):
                            continue
                        values = [round(affinity, round_floats_to),
                                  round(share_in_overlap, round_floats_to),
                                  round(share_in_addressable, round_floats_to)]
                        if not hide_absolute_values_from_insights:
                            values += [group_size, overlap]
                        rows.append(texts + values)
                    rows.sort(key=lambda r: r[:len(columns)])
                    entries[audience].append({
                        "id": reach_insight_id(audience_type, reach, columns),
                        "aggregation": [{"column": c, "possible_values": sorted(maps[c].values())}
                                        for c in columns],
                        "audience_type": audience_type,
                        "rows": rows,
                        "columns": columns + value_columns,
                    })
        execute(db, "DROP TABLE base")

    result = {}
    if not hide_absolute_values_from_insights:
        result["total_publisher"] = total_publisher
    result["audiences"] = []
    for audience, audience_type, reach in audiences:
        described = {"audience_type": audience_type, "aggregations": entries[audience]}
        if reach is not None:
            described["reach"] = reach
        result["audiences"].append(described)
    with open(os.path.join(output_dir, "segments.json"), "w", encoding="utf-8") as f:
        json.dump(result, f)
    log.info("Wrote insights of %d audiences", len(audiences))
