"""SQLite routines of the lookalike computations: connections tuned for
one-shot work on disk, CSV files into scratch tables, attached databases.

Values from datasets and documents only ever reach a statement as bound
parameters; the only names put into statement text are table, schema and
column names chosen by the package itself (see `identifier`)."""

import contextlib
import os
import re
import sqlite3
import time
from typing import Any, Iterator, List, Sequence

from ..common.input_files import TEXT, csv_rows
from ..common.logger import get_logger

_IDENTIFIER = re.compile(r"[a-z_][a-z0-9_]*(\.[a-z_][a-z0-9_]*)?\Z")


def identifier(name: str) -> str:
    """A name the package made (a table, schema or column); refused when it
    is anything but lower-case letters, digits and underscores, so no value
    can reach statement text by mistake."""
    if not isinstance(name, str) or not _IDENTIFIER.match(name):
        raise ValueError("Not a package-made SQL name")
    return name


@contextlib.contextmanager
def connect(path: str) -> Iterator[sqlite3.Connection]:
    """A connection for one operation: a computation's databases are
    written once and never shared, so durability gives nothing and the
    rollback journal only costs time."""
    connection = sqlite3.connect(path, isolation_level=None)
    try:
        connection.execute("PRAGMA synchronous = OFF")
        connection.execute("PRAGMA journal_mode = OFF")
        connection.execute("PRAGMA temp_store = FILE")
        yield connection
    finally:
        connection.close()


def attach(connection: sqlite3.Connection, path: str, schema: str) -> None:
    connection.execute(f"ATTACH DATABASE ? AS {identifier(schema)}", (path,))


def execute(connection: sqlite3.Connection, statement: str,
            parameters: Sequence[Any] = ()) -> sqlite3.Cursor:
    """Runs one statement, logging its duration (and plan in debug mode);
    the log carries the statement text only, never the bound values."""
    log = get_logger()
    debug = os.environ.get("VX_ENABLE_DEBUG_MODE") == "true"
    if debug and statement.lstrip().upper().startswith(("SELECT", "INSERT", "CREATE TABLE")):
        try:
            plan = connection.execute("EXPLAIN QUERY PLAN " + statement, parameters).fetchall()
            log.debug("Query plan: %s", [row[-1] for row in plan])
        except sqlite3.Error:
            pass
    start = time.time()
    cursor = connection.execute(statement, parameters)
    if debug:
        log.debug("SQL (%.3f s): %s", time.time() - start, " ".join(statement.split()))
    return cursor


def read_csv_rows(path: str, width: int, dataset: str) -> Iterator[List[str]]:
    """The rows of a header-less CSV file, each of `width` text values."""
    return csv_rows(path, dataset, [TEXT] * width)


def import_csv(connection: sqlite3.Connection, path: str, table: str, columns: Sequence[str],
               dataset: str) -> int:
    """Loads a CSV file into a scratch table of text columns, without
    constraints or indexes (those are made once the data is in)."""
    table = identifier(table)
    names = [identifier(c) for c in columns]
    execute(connection, f"CREATE TABLE {table} ({', '.join(n + ' TEXT' for n in names)})")
    marks = ", ".join("?" for _ in names)
    connection.execute("BEGIN")
    try:
        connection.executemany(f"INSERT INTO {table} VALUES ({marks})",
                               read_csv_rows(path, len(names), dataset))
    except BaseException:
        connection.execute("ROLLBACK")
        raise
    connection.execute("COMMIT")
    return connection.execute(f"SELECT COUNT(*) FROM {table}").fetchone()[0]


def remove(path: str) -> None:
    if os.path.exists(path):
        os.remove(path)


@contextlib.contextmanager
def building(*paths: str) -> Iterator[None]:
    """The outputs `paths` that the block writes: what an earlier run left
    there is removed first, and what the block wrote is removed when it
    fails, so a node that fails leaves no half-built file among its outputs
    (only its timer report)."""
    for path in paths:
        remove(path)
    try:
        yield
    except BaseException:
        for path in paths:
            remove(path)
        raise


@contextlib.contextmanager
def scratch(*paths: str) -> Iterator[None]:
    """Working files that are no part of a node's result (the scratch
    database a computation builds in its output folder): removed when the
    block ends, whether it ends well or fails, so that a failing node too
    leaves only its timer report."""
    try:
        yield
    finally:
        for path in paths:
            remove(path)


def table_exists(connection: sqlite3.Connection, table: str, schema: str = "main") -> bool:
    row = connection.execute(
        f"SELECT 1 FROM {identifier(schema)}.sqlite_master WHERE type = 'table' AND name = ?",
        (table,)).fetchone()
    return row is not None
