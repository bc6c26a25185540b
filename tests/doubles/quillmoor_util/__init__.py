"""Test double of the container image's utility package.

Only what the shipped scripts call is here, written from how they use it:
the safe-error guard, the SQL table layout (a directory holding dataset.csv
without header and a "types" schema) and the Spark session factory.
"""
