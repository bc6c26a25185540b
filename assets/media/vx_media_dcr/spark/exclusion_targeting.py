"""User list of an exclusion-targeting audience: the publisher users that
are not matched to it."""

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.paths import NodePaths
from ..common.timing import timed
from .utils import write_df_as_single_file


@timed("exclusion_targeting")
def exclusion_targeting(ss: SparkSession, paths: NodePaths, overlap_path: str, matching_path: str,
                        audience_type: str, output_csv_path: str) -> None:
    matched = (ss.read.parquet(overlap_path)
               .where(F.col("audience_type") == F.lit(audience_type))
               .select("user_id").distinct())
    users = (ss.read.parquet(matching_path).select("user_id")
             .where(F.col("user_id").isNotNull()).distinct()
             .join(matched, "user_id", "left_anti"))
    write_df_as_single_file(users, output_csv_path, paths.temp_dir, order_by=["user_id"])
