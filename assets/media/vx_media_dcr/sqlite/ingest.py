"""Ingestion of a lookalike room's datasets into SQLite databases.

Text values are coded once here (matching ids, audience types, segments,
ages, genders become integer codes, assigned in the byte order of the
values), so that every later join and count works on integers; the texts
come back only in published results."""

import json
import os

from ..common import embeddings as helper
from ..common.input_files import TEXT, check_csv
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .db import (attach, building, connect, execute, identifier, import_csv, read_csv_rows,
                 remove)

NOT_AVAILABLE = "N/A"
NOT_AVAILABLE_CODE = -1


def _scratch(paths: NodePaths, name: str) -> str:
    # In the node's scratch space, never among its outputs: removed once its
    # rows are coded, and a run that stops half-way leaves nothing there
    # that the node would publish.
    os.makedirs(paths.temp_dir, exist_ok=True)
    path = os.path.join(paths.temp_dir, f"{name}_import.db")
    remove(path)
    return path


def _code_map(connection, table, column, source, source_column, with_not_available):
    """Table `table` (code, `column`) of the distinct non-empty values of
    `source`.`source_column`, numbered from 0; "N/A" gets -1 when asked."""
    table, column = identifier(table), identifier(column)
    execute(connection, f"CREATE TABLE {table} (code INTEGER PRIMARY KEY, {column} TEXT NOT NULL)")
    # "N/A" is a value of its own only where it does not stand for "unknown".
    excluded = NOT_AVAILABLE if with_not_available else ""
    execute(connection, f"""
        INSERT INTO {table} (code, {column})
        SELECT ROW_NUMBER() OVER (ORDER BY value) - 1, value FROM (
            SELECT DISTINCT {identifier(source_column)} AS value FROM {identifier(source)}
            WHERE {identifier(source_column)} <> '' AND {identifier(source_column)} <> ?)""",
            (excluded,))
    if with_not_available:
        execute(connection, f"INSERT INTO {table} (code, {column}) VALUES (?, ?)",
                (NOT_AVAILABLE_CODE, NOT_AVAILABLE))
    execute(connection, f"CREATE UNIQUE INDEX {table}_value ON {table} ({column})")


@timed("ingest_audiences")
def ingest_audiences(paths: NodePaths, csv_path: str) -> None:
    check_csv(csv_path, "audiences", [TEXT, TEXT])
    path = paths.output("audiences.db")
    scratch = _scratch(paths, "audiences")
    remove(path)
    with connect(path) as db:
        attach(db, scratch, "scratch")
        with timer("import_data"):
            read = import_csv(db, csv_path, "scratch.raw", ["matching_id", "audience_type"],
                              "audiences")
        with timer("code_values"):
            _code_map(db, "matching_ids", "matching_id", "scratch.raw", "matching_id", False)
            _code_map(db, "audience_type_map", "audience_type", "scratch.raw", "audience_type",
                      False)
            execute(db, "CREATE TABLE advertiser (matching_id INTEGER NOT NULL, "
                        "audience_type INTEGER NOT NULL)")
            execute(db, """
                INSERT INTO advertiser
                SELECT DISTINCT m.code, t.code FROM scratch.raw r
                JOIN matching_ids m ON m.matching_id = r.matching_id
                JOIN audience_type_map t ON t.audience_type = r.audience_type
                ORDER BY t.code, m.code""")
            execute(db, "CREATE INDEX advertiser_matching_id ON advertiser (matching_id)")
            execute(db, "CREATE INDEX advertiser_audience_type ON advertiser (audience_type)")
        kept = db.execute("SELECT COUNT(*) FROM advertiser").fetchone()[0]
        db.execute("DETACH DATABASE scratch")
    remove(scratch)
    # The counts go to the advertiser's report only, not to the log that
    # every role reads in debug mode.
    get_logger().info("Inserted the rows of the advertiser dataset")
    with open(paths.output("report.json"), "w", encoding="utf-8") as f:
        json.dump({"audiences": {"num_ingested_rows": kept,
                                 "num_deduplicated_rows": read - kept}}, f)


@timed("ingest_matching")
def ingest_matching(paths: NodePaths, audiences_db_path: str,
                    matching_csv_path: str) -> None:
    check_csv(matching_csv_path, "matching", [TEXT, TEXT])
    path = paths.output("matching.db")
    scratch = _scratch(paths, "matching")
    with building(path), connect(path) as db:
        attach(db, scratch, "scratch")
        attach(db, audiences_db_path, "audiences")
        with timer("import_data"):
            import_csv(db, matching_csv_path, "scratch.raw", ["user_id", "matching_id"], "matching")
        with timer("code_values"):
            # The advertiser's codes are kept, so both databases give one
            # matching id the same code; the publisher's other ids follow.
            execute(db, "CREATE TABLE matching_ids (code INTEGER PRIMARY KEY, "
                        "matching_id TEXT NOT NULL)")
            execute(db, "INSERT INTO matching_ids SELECT code, matching_id "
                        "FROM audiences.matching_ids ORDER BY code")
            execute(db, "CREATE UNIQUE INDEX matching_ids_value ON matching_ids (matching_id)")
            execute(db, """
                INSERT INTO matching_ids (code, matching_id)
                SELECT (SELECT COALESCE(MAX(code), -1) FROM matching_ids)
                       + ROW_NUMBER() OVER (ORDER BY value), value
                FROM (SELECT DISTINCT r.matching_id AS value FROM scratch.raw r
                      WHERE NOT EXISTS (SELECT 1 FROM matching_ids m
                                        WHERE m.matching_id = r.matching_id))""")
            execute(db, "CREATE TABLE publisher (user_id TEXT NOT NULL, "
                        "matching_id INTEGER NOT NULL)")
            execute(db, """
                INSERT INTO publisher
                SELECT r.user_id, m.code FROM scratch.raw r
                JOIN matching_ids m ON m.matching_id = r.matching_id""")
            execute(db, "CREATE INDEX publisher_user_id ON publisher (user_id)")
            execute(db, "CREATE INDEX publisher_matching_id ON publisher (matching_id)")
        db.execute("DETACH DATABASE scratch")
        db.execute("DETACH DATABASE audiences")
    remove(scratch)


@timed("ingest_segments")
def ingest_segments(paths: NodePaths, csv_path: str) -> None:
    check_csv(csv_path, "segments", [TEXT, TEXT])
    path = paths.output("segments.db")
    scratch = _scratch(paths, "segments")
    remove(path)
    with connect(path) as db:
        attach(db, scratch, "scratch")
        with timer("import_data"):
            import_csv(db, csv_path, "scratch.raw", ["user_id", "segment"], "segments")
        with timer("code_values"):
            _code_map(db, "segment_map", "segment", "scratch.raw", "segment", True)
            execute(db, "CREATE TABLE segments (user_id TEXT NOT NULL, segment INTEGER NOT NULL)")
            execute(db, """
                INSERT INTO segments
                SELECT r.user_id, COALESCE(s.code, ?) FROM scratch.raw r
                LEFT JOIN segment_map s ON s.segment = r.segment""", (NOT_AVAILABLE_CODE,))
            execute(db, "CREATE INDEX segments_user_id ON segments (user_id)")
            execute(db, "CREATE INDEX segments_segment ON segments (segment)")
        db.execute("DETACH DATABASE scratch")
    remove(scratch)


@timed("ingest_demographics")
def ingest_demographics(paths: NodePaths, csv_path: str) -> None:
    check_csv(csv_path, "demographics", [TEXT, TEXT, TEXT])
    path = paths.output("demographics.db")
    scratch = _scratch(paths, "demographics")
    remove(path)
    with connect(path) as db:
        attach(db, scratch, "scratch")
        with timer("import_data"):
            import_csv(db, csv_path, "scratch.raw", ["user_id", "age", "gender"], "demographics")
        with timer("code_values"):
            _code_map(db, "age_map", "age", "scratch.raw", "age", True)
            _code_map(db, "gender_map", "gender", "scratch.raw", "gender", True)
            execute(db, "CREATE TABLE demographics (user_id TEXT NOT NULL, age INTEGER NOT NULL, "
                        "gender INTEGER NOT NULL)")
            execute(db, """
                INSERT INTO demographics
                SELECT r.user_id, COALESCE(a.code, ?), COALESCE(g.code, ?) FROM scratch.raw r
                LEFT JOIN age_map a ON a.age = r.age
                LEFT JOIN gender_map g ON g.gender = r.gender""",
                    (NOT_AVAILABLE_CODE, NOT_AVAILABLE_CODE))
            execute(db, "CREATE INDEX demographics_user_id ON demographics (user_id)")
            execute(db, "CREATE INDEX demographics_age ON demographics (age)")
            execute(db, "CREATE INDEX demographics_gender ON demographics (gender)")
        db.execute("DETACH DATABASE scratch")
    remove(scratch)


@timed("ingest_embeddings")
def ingest_embeddings(paths: NodePaths, csv_path: str) -> None:
    count = helper.num_embeddings_of_csv(csv_path)
    helper.check_embeddings_csv(csv_path, count)
    columns = helper.embedding_columns(count)
    path = paths.output("embeddings.db")
    remove(path)
    with connect(path) as db:
        with timer("import_data"):
            definition = ", ".join(f"{identifier(c)} REAL NOT NULL" for c in columns)
            execute(db, f"CREATE TABLE embeddings_import (user_id TEXT NOT NULL, "
                        f"scope TEXT NOT NULL, {definition})")
            marks = ", ".join("?" for _ in range(count + 2))
            db.execute("BEGIN")
            db.executemany(f"INSERT INTO embeddings_import VALUES ({marks})",
                           _embedding_rows(csv_path, count))
            db.execute("COMMIT")
        with timer("order_rows"):
            execute(db, "CREATE TABLE embeddings AS SELECT * FROM embeddings_import "
                        "ORDER BY scope, user_id")
            execute(db, "DROP TABLE embeddings_import")
            execute(db, "CREATE INDEX embeddings_user_id ON embeddings (user_id)")
            execute(db, "CREATE INDEX embeddings_scope ON embeddings (scope)")
    # No row count: with a row per user and scope it tells the number of
    # relevant users, which the room publishes only with noise, and in debug
    # mode every role reads the log.
    get_logger().info("Ingested the embeddings with %d values each", count)


def _embedding_rows(csv_path, count):
    # The file was checked: every row has its width and numbers.
    for row in read_csv_rows(csv_path, count + 2, "embeddings"):
        yield [row[0], row[1]] + [float(v) for v in row[2:]]
