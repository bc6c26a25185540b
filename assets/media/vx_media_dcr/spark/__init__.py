"""The operations of media and audience builder rooms over Spark and Parquet."""
