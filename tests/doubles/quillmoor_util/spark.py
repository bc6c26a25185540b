"""Spark session factory. Records each call (as JSON lines) in the file
named by QUILLMOOR_SPARK_CALL_LOG so tests can check what a script asked for,
then opens a local session with the given settings (`config` pairs go to the
session after the test defaults, so that a script's driver memory reaches the
JVM as it does in the container).

Tests that run many scripts in one process hand over one session with
`share_session`: every script then uses it and leaves it open, instead of
starting a JVM per script."""

import contextlib
import json
import os

_shared_session = None


def share_session(session):
    """Makes every later spark_session() yield `session` (None: stop that)."""
    global _shared_session
    _shared_session = session


@contextlib.contextmanager
def spark_session(scratch_dir, name=None, input_files=None, config=None):
    log = os.environ.get("QUILLMOOR_SPARK_CALL_LOG")
    if log:
        with open(log, "a", encoding="utf-8") as f:
            f.write(json.dumps({
                "scratch_dir": scratch_dir,
                "name": name,
                "input_files": input_files,
                "config": [list(pair) for pair in config] if config is not None else None,
            }) + "\n")
    if _shared_session is not None:
        yield _shared_session
        return
    from pyspark.sql import SparkSession

    # Each run is a short job in a JVM of its own: the client compiler only and
    # the serial collector start it in about two thirds of the CPU time.
    builder = (SparkSession.builder.master("local[1]").appName(name or "test")
               .config("spark.ui.enabled", "false")
               .config("spark.ui.showConsoleProgress", "false")
               .config("spark.driver.extraJavaOptions", "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC")
               .config("spark.sql.shuffle.partitions", "2")
               .config("spark.local.dir", scratch_dir))
    for key, value in config or ():
        builder = builder.config(key, value)
    session = builder.getOrCreate()
    try:
        yield session
    finally:
        session.stop()
