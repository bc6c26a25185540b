"""The population of publisher users that insights and models describe."""

from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.timing import timed
from .utils import write_parquet

NO_SCOPE = "NO_SCOPE"


@timed("compute_relevant_users")
def compute_relevant_users(output_dir, ss, segments_path=None, embeddings_path=None,
                           temp_dir="/scratch"):
    """With embeddings, their distinct (user, scope) pairs; otherwise the
    distinct users of the segments, all in the scope "NO_SCOPE"."""
    if embeddings_path is not None:
        users = ss.read.parquet(embeddings_path).select("user_id", "scope")
    elif segments_path is not None:
        users = ss.read.parquet(segments_path).select("user_id", F.lit(NO_SCOPE).alias("scope"))
    else:
        raise MediaDcrError.from_safe(
            "Computing the population of publisher users requires either segments or "
            "embeddings information")
    users = users.where(F.col("user_id").isNotNull()).distinct()
    write_parquet(users, output_dir, "relevant_users.parquet", temp_dir)
    get_logger().info("Computed the relevant publisher users")
