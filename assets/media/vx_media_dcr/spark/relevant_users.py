"""The population of publisher users that insights and models describe."""

from typing import Optional

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.timing import timed
from .utils import write_parquet

NO_SCOPE = "NO_SCOPE"


@timed("compute_relevant_users")
def compute_relevant_users(ss: Optional[SparkSession], paths: NodePaths,
                           segments_path: Optional[str] = None,
                           embeddings_path: Optional[str] = None) -> None:
    """With embeddings, their distinct (user, scope) pairs; otherwise the
    distinct users of the segments, all in the scope "NO_SCOPE"."""
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    if embeddings_path is None and segments_path is None:
        raise MediaDcrError.from_safe(
            "Computing the population of publisher users requires either segments or "
            "embeddings information")
    # Without a dataset the run script opens no session; with one it must.
    if ss is None:
        raise ValueError("Reading the publisher's datasets needs a Spark session")
    if embeddings_path is not None:
        users = ss.read.parquet(embeddings_path).select("user_id", "scope")
    elif segments_path is not None:
        users = ss.read.parquet(segments_path).select("user_id", F.lit(NO_SCOPE).alias("scope"))
    users = users.where(F.col("user_id").isNotNull()).distinct()
    write_parquet(users, output_dir, "relevant_users.parquet", temp_dir)
    get_logger().info("Computed the relevant publisher users")
