"""Ingestion: the datasets of the room's leaves become Parquet datasets with
named, typed columns. Values are kept as they are; nothing is coded."""

import json
import os

from pyspark.sql import SparkSession
from pyspark.sql import functions as F
from pyspark.sql import types as T

from ..common.embeddings import embedding_columns, embedding_kinds, num_embeddings_of_csv
from ..common.input_files import TEXT, check_csv_for_spark
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from .utils import write_parquet


def _text_schema(names):
    return T.StructType([T.StructField(n, T.StringType(), True) for n in names])


def _checked(path, dataset, kinds):
    """Checks the file as the package reads it (common/input_files.py),
    refusing what Spark would read otherwise; whether a value spans lines."""
    with timer("check_data"):
        layout = check_csv_for_spark(path, dataset, kinds)
    if layout.multi_line:
        get_logger().info("Values of the %s file span lines: Spark reads it in one task", dataset)
    return layout.multi_line


def _read_csv(ss, path, schema, multi_line):
    # A value in double quotes, with its doubled quotes, commas and line
    # breaks, as Python's csv module reads it; a backslash is data. Only a
    # file whose values span lines is read in multi-line mode, in one task:
    # the others are split between tasks by lines.
    return ss.read.csv(path, schema=schema, header=False, mode="PERMISSIVE", quote='"',
                       escape='"', multiLine=multi_line)


def _ingest_csv(ss, csv_path, schema, output_dir, temp_dir, name, dataset, kinds=None):
    """The CSV file as a Parquet dataset; the file's shape (width, types,
    encoding, quoting) is checked first, as Spark's reader would fill a
    missing value with null, drop an extra one and replace bytes that are
    not UTF-8, all silently."""
    multi_line = _checked(csv_path, dataset, kinds or [TEXT] * len(schema.fields))
    with timer("import_data"):
        frame = _read_csv(ss, csv_path, schema, multi_line)
        return write_parquet(frame, output_dir, name, temp_dir)


@timed("ingest_matching")
def ingest_matching(ss: SparkSession, paths: NodePaths, csv_path: str) -> None:
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    _ingest_csv(ss, csv_path, _text_schema(["user_id", "matching_id"]), output_dir, temp_dir,
                "matching.parquet", "matching")


@timed("ingest_segments")
def ingest_segments(ss: SparkSession, paths: NodePaths, csv_path: str) -> None:
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    # The dataset is written straight into the output folder.
    get_logger().info("Writing segments data to '%s'", os.path.join(output_dir, "segments.parquet"))
    _ingest_csv(ss, csv_path, _text_schema(["user_id", "segment"]), output_dir, temp_dir,
                "segments.parquet", "segments")


@timed("ingest_demographics")
def ingest_demographics(ss: SparkSession, paths: NodePaths, csv_path: str) -> None:
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    _ingest_csv(ss, csv_path, _text_schema(["user_id", "age", "gender"]), output_dir, temp_dir,
                "demographics.parquet", "demographics")


@timed("ingest_embeddings")
def ingest_embeddings(ss: SparkSession, paths: NodePaths, csv_path: str) -> None:
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    count = num_embeddings_of_csv(csv_path)
    schema = T.StructType(
        [T.StructField("user_id", T.StringType(), True), T.StructField("scope", T.StringType(), True)]
        + [T.StructField(c, T.DoubleType(), True) for c in embedding_columns(count)])
    get_logger().info("Ingesting embeddings with %d values per row", count)
    _ingest_csv(ss, csv_path, schema, output_dir, temp_dir, "embeddings.parquet", "embeddings",
                embedding_kinds(count))


@timed("ingest_audiences")
def ingest_audiences(ss: SparkSession, paths: NodePaths, path: str) -> None:
    """The advertiser's audiences without exact duplicates, and a report of
    the rows read and dropped."""
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    parquet = path.endswith(".parquet")
    multi_line = False if parquet else _checked(path, "audiences", [TEXT, TEXT])
    with timer("import_data"):
        if parquet:
            frame = ss.read.parquet(path)
        else:
            frame = _read_csv(ss, path, _text_schema(["matching_id", "audience_type"]), multi_line)
        frame = frame.select(F.col("matching_id").cast("string").alias("matching_id"),
                             F.col("audience_type").cast("string").alias("audience_type"))
        frame.cache()
        try:
            rows_read = frame.count()
            unique = frame.dropDuplicates()
            unique.cache()
            rows_kept = unique.count()
            write_parquet(unique, output_dir, "audiences.parquet", temp_dir)
            unique.unpersist()
        finally:
            frame.unpersist()
    dropped = rows_read - rows_kept
    # The counts go to the advertiser's report only, not to the log that
    # every role reads in debug mode.
    get_logger().info("Inserted the rows of the advertiser dataset")
    with open(os.path.join(output_dir, "report.json"), "w", encoding="utf-8") as f:
        json.dump({"audiences": {"num_ingested_rows": rows_read, "num_deduplicated_rows": dropped}}, f)
