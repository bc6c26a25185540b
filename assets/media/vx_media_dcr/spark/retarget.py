"""User list of a retargeting audience: the publisher users matched to it."""

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.paths import NodePaths
from ..common.timing import timed
from .utils import write_df_as_single_file


@timed("retargeting")
def retargeting(ss: SparkSession, paths: NodePaths, overlap_path: str, audience_type: str,
                output_csv_path: str) -> None:
    # The audience type is compared as a value, never written into a query.
    users = (ss.read.parquet(overlap_path)
             .where(F.col("audience_type") == F.lit(audience_type))
             .select("user_id").distinct())
    write_df_as_single_file(users, output_csv_path, paths.temp_dir, order_by=["user_id"])
