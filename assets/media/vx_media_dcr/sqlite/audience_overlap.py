"""The publisher's population and its overlap with the advertiser's
audiences in a media insights room, in SQLite: the matched users, and the
overlap statistics that the room publishes noisy and thresholded."""

import json
import os
from typing import List, Optional, Tuple

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.noise import RESULT_HASH_VARIABLE, Noise
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from . import overlap as population
from .db import attach, building, connect, execute

# (audience type, advertiser size, overlap size), both sizes as published.
StatisticsRow = Tuple[str, int, int]


def require_result_hash(add_noise: bool) -> None:
    """Published counts of a media insights room are noised from the run's
    result hash, so that a repeated run draws the same noise; without the
    hash the noise could be averaged away, so the run stops (a fault of the
    platform, not of the data: no safe text)."""
    if add_noise and RESULT_HASH_VARIABLE not in os.environ:
        raise RuntimeError(f"The platform did not set {RESULT_HASH_VARIABLE}")


def compute_relevant_users(db_path: str, paths: NodePaths, segments_path: Optional[str] = None,
                           embeddings_path: Optional[str] = None) -> None:
    """The population of publisher users, into the database `db_path`:
    `relevant_publisher_user_ids` (the distinct users of the embeddings, else
    of the segments) and, with embeddings, their (user, scope) pairs."""
    population.compute_relevant_users(paths, segments_path, embeddings_path)
    written = paths.output("relevant_users.db")
    if os.path.abspath(written) != os.path.abspath(db_path):
        os.replace(written, db_path)


def statistics_rows(advertiser_sizes: List[Tuple[str, int]], overlap_sizes: dict,
                    min_overlap_size_in_statistics: int, noise: Noise) -> List[StatisticsRow]:
    """Per advertiser audience type, in byte order of the types, the noisy
    advertiser and overlap sizes; an overlap below the threshold (after
    noise) is shown as 0."""
    rows = []
    for audience_type, size in sorted(advertiser_sizes):
        advertiser_size = noise.add(size)
        overlap_size = noise.add(overlap_sizes.get(audience_type, 0))
        if overlap_size < min_overlap_size_in_statistics:
            overlap_size = 0
        rows.append((audience_type, advertiser_size, overlap_size))
    return rows


def overlap_document(rows: List[StatisticsRow], hide_absolute_values_from_insights: bool) -> dict:
    if hide_absolute_values_from_insights:
        return {"overlap_statistics": [{"audience_type": t} for t, _, _ in rows]}
    # The overlap shown never exceeds the audience it is part of.
    return {"overlap_statistics": [{"audience_type": t, "advertiser_size": a,
                                    "overlap_size": min(o, a)} for t, a, o in rows]}


@timed("overlap_basic")
def overlap_basic(db_path: str, paths: NodePaths, audiences_path: str, matching_path: str,
                  min_overlap_size_in_statistics: int, add_noise: bool = True,
                  hide_absolute_values_from_insights: bool = False) -> None:
    """`matched`: every (publisher user, audience type) pair whose user shares
    a matching id with an advertiser row of that type, once, with the
    smallest shared matching-id code; `overlap_statistics` and "overlap.json":
    the advertiser and overlap sizes per type, noisy, the overlap thresholded."""
    require_result_hash(add_noise)
    # The database and "overlap.json" are written together or not at all.
    with building(db_path, paths.output("overlap.json")):
        with connect(db_path) as db:
            attach(db, matching_path, "matching")
            attach(db, audiences_path, "audiences")
            population.match(db, relevant_only=False)
            with timer("statistics"):
                execute(db, "CREATE TABLE audience_type_map AS "
                            "SELECT code, audience_type FROM audiences.audience_type_map ORDER BY code")
                execute(db, "CREATE UNIQUE INDEX audience_type_map_value "
                            "ON audience_type_map (audience_type)")
                execute(db, "CREATE TABLE advertiser_audience_type_count AS "
                            "SELECT audience_type, COUNT(*) AS count FROM audiences.advertiser "
                            "GROUP BY audience_type ORDER BY audience_type")
                advertiser_sizes = db.execute(
                    "SELECT t.audience_type, c.count FROM advertiser_audience_type_count c "
                    "JOIN audience_type_map t ON t.code = c.audience_type").fetchall()
                overlap_sizes = dict(db.execute(
                    "SELECT t.audience_type, COUNT(*) FROM matched m "
                    "JOIN audience_type_map t ON t.code = m.audience_type "
                    "GROUP BY t.audience_type").fetchall())
                rows = statistics_rows(advertiser_sizes, overlap_sizes, min_overlap_size_in_statistics,
                                       Noise(add_noise))
                execute(db, "CREATE TABLE overlap_statistics (audience_type TEXT NOT NULL, "
                            "advertiser_size INTEGER NOT NULL, overlap_size INTEGER NOT NULL)")
                db.executemany("INSERT INTO overlap_statistics VALUES (?, ?, ?)", rows)
            db.execute("DETACH DATABASE matching")
            db.execute("DETACH DATABASE audiences")
        with open(paths.output("overlap.json"), "w", encoding="utf-8") as f:
            json.dump(overlap_document(rows, hide_absolute_values_from_insights), f, indent=2)
    # Counts stay out of the log: the overlap is published only with noise,
    # and in debug mode every role reads the log.
    get_logger().info("Wrote the overlap statistics of %d audience types", len(rows))


def read_overlap_statistics(overlap_db_path: Optional[str]) -> List[StatisticsRow]:
    """The published statistics of "overlap_basic", in byte order of the types."""
    if overlap_db_path is None or not os.path.isfile(overlap_db_path):
        raise MediaDcrError.from_safe("No overlap statistics available as input")
    with connect(overlap_db_path) as db:
        return [(t, int(a), int(o)) for t, a, o in db.execute(
            "SELECT audience_type, advertiser_size, overlap_size FROM overlap_statistics "
            "ORDER BY audience_type").fetchall()]
