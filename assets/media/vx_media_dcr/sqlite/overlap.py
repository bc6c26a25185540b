"""The publisher's population worth scoring, and its overlap with the
advertiser's audiences, in SQLite."""

import os
import sqlite3
from typing import Optional

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .db import attach, building, connect, execute

NO_POPULATION = ("Computing the population of publisher users requires either segments or "
                 "embeddings information")


def _present(path):
    return path is not None and os.path.isfile(path)


@timed("compute_relevant_users")
def compute_relevant_users(paths: NodePaths, segments_path: Optional[str] = None,
                           embeddings_path: Optional[str] = None) -> None:
    path = paths.output("relevant_users.db")
    with building(path), connect(path) as db:
        execute(db, "CREATE TABLE relevant_publisher_user_ids (user_id TEXT NOT NULL)")
        if embeddings_path is not None and _present(embeddings_path):
            attach(db, embeddings_path, "source")
            execute(db, "INSERT INTO relevant_publisher_user_ids "
                        "SELECT DISTINCT user_id FROM source.embeddings ORDER BY user_id")
            execute(db, "CREATE TABLE relevant_publisher_user_ids_by_scope "
                        "(user_id TEXT NOT NULL, scope TEXT NOT NULL)")
            execute(db, "INSERT INTO relevant_publisher_user_ids_by_scope "
                        "SELECT DISTINCT user_id, scope FROM source.embeddings "
                        "ORDER BY scope, user_id")
            execute(db, "CREATE INDEX relevant_by_scope_user_id "
                        "ON relevant_publisher_user_ids_by_scope (user_id)")
        elif segments_path is not None and _present(segments_path):
            attach(db, segments_path, "source")
            execute(db, "INSERT INTO relevant_publisher_user_ids "
                        "SELECT DISTINCT user_id FROM source.segments ORDER BY user_id")
        else:
            raise MediaDcrError.from_safe(NO_POPULATION)
        execute(db, "CREATE UNIQUE INDEX relevant_user_id ON relevant_publisher_user_ids (user_id)")
        db.execute("DETACH DATABASE source")
    # No count: the number of relevant users is published only with noise.
    get_logger().info("Found the relevant publisher users")


def match(db: sqlite3.Connection, relevant_only: bool) -> None:
    """`matched` from the attached `matching` and `audiences` databases (and,
    with `relevant_only`, `relevant`): every (publisher user, audience type)
    pair whose user shares a matching id with an advertiser row of that type,
    once, with the smallest shared matching-id code."""
    relevant = ("WHERE p.user_id IN (SELECT user_id FROM relevant.relevant_publisher_user_ids)"
                if relevant_only else "")
    with timer("match"):
        execute(db, "CREATE TABLE matched (user_id TEXT NOT NULL, "
                    "audience_type INTEGER NOT NULL, matching_id INTEGER NOT NULL)")
        execute(db, f"""
            INSERT INTO matched
            SELECT p.user_id, a.audience_type, MIN(p.matching_id)
            FROM matching.publisher p
            JOIN audiences.advertiser a ON a.matching_id = p.matching_id
            {relevant}
            GROUP BY p.user_id, a.audience_type
            ORDER BY a.audience_type, p.user_id""")
        execute(db, "CREATE INDEX matched_user_id ON matched (user_id)")
        execute(db, "CREATE INDEX matched_audience_type ON matched (audience_type)")


@timed("overlap_basic")
def overlap_basic(paths: NodePaths, matching_path: str, audiences_path: str,
                  relevant_users_path: str) -> None:
    """`matched`: every (relevant publisher user, audience type) pair whose
    user shares a matching id with an advertiser row of that type, once, with
    the smallest shared matching-id code. Nothing here is published: the
    training data reads it."""
    path = paths.output("overlap.db")
    with building(path), connect(path) as db:
        attach(db, matching_path, "matching")
        attach(db, audiences_path, "audiences")
        attach(db, relevant_users_path, "relevant")
        match(db, relevant_only=True)
        with timer("statistics"):
            execute(db, "CREATE TABLE audience_type_map AS "
                        "SELECT code, audience_type FROM audiences.audience_type_map ORDER BY code")
            execute(db, "CREATE TABLE advertiser_audience_type_count AS "
                        "SELECT audience_type, COUNT(*) AS count FROM audiences.advertiser "
                        "GROUP BY audience_type ORDER BY audience_type")
        for schema in ("matching", "audiences", "relevant"):
            db.execute(f"DETACH DATABASE {schema}")
    # No count: the overlap is published only with noise, and in debug mode
    # every role reads the log.
    get_logger().info("Matched the advertiser's audiences with the publisher's users")
