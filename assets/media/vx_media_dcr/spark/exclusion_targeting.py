"""User list of an exclusion-targeting audience: the publisher users that
are not matched to it."""

from pyspark.sql import functions as F

from ..common.timing import timed
from .utils import write_df_as_single_file


@timed("exclusion_targeting")
def exclusion_targeting(overlap_path, matching_path, output_csv_path, audience_type, ss,
                        temp_dir="/scratch"):
    matched = (ss.read.parquet(overlap_path)
               .where(F.col("audience_type") == F.lit(audience_type))
               .select("user_id").distinct())
    users = (ss.read.parquet(matching_path).select("user_id")
             .where(F.col("user_id").isNotNull()).distinct()
             .join(matched, "user_id", "left_anti"))
    write_df_as_single_file(users, output_csv_path, temp_dir, order_by=["user_id"])
