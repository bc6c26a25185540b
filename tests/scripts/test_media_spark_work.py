"""How the media package lays out its Spark work: the task slots it reads
from the session, the shuffle settings it holds while an operation runs and
puts back afterwards, and the distinct-user counts of the insights on data
where a user has several rows per group."""

import importlib

import pytest

from media_fixtures import needs_spark, spark, vx  # noqa: F401

pytestmark = needs_spark


class _Conf:
    def __init__(self, values):
        self._values = values

    def get(self, key, default=None):
        return self._values.get(key, default)


class _Context:
    def __init__(self, master, conf):
        self.master = master
        self._conf = _Conf(conf)

    def getConf(self):
        return self._conf


class _Session:
    def __init__(self, master, conf=None):
        self.sparkContext = _Context(master, conf or {})


@pytest.mark.parametrize("master, conf, slots", [
    ("local", {}, 1),
    ("local[3]", {}, 3),
    ("local[5, 2]", {}, 5),  # with task retries: still five threads
    ("local[*]", {}, 6),
    ("spark://head:7077", {"spark.executor.instances": "4", "spark.executor.cores": "8"}, 32),
    # a cluster that does not say how large it is keeps its own settings
    ("spark://head:7077", {"spark.executor.cores": "8"}, None),
    ("yarn", {}, None),
])
def test_task_slots_of_a_session(vx, monkeypatch, master, conf, slots):
    monkeypatch.setattr(vx.utils.os, "cpu_count", lambda: 6)
    assert vx.utils.task_slots(_Session(master, conf)) == slots


def test_shuffles_use_every_slot_during_an_operation_and_settings_come_back(vx, spark):
    # The test session runs local[2] with 2 shuffle partitions.
    conf = spark.conf
    assert conf.get("spark.sql.shuffle.partitions") == "2"
    assert conf.get("spark.sql.files.minPartitionNum", None) is None
    with vx.utils.shuffle_parallelism(spark):
        assert conf.get("spark.sql.shuffle.partitions") == "6"  # three tasks per slot
        assert conf.get("spark.sql.adaptive.coalescePartitions.minPartitionNum") == "2"
        assert conf.get("spark.sql.files.minPartitionNum") == "2"
        # a shuffle in the block is split accordingly (adaptive execution off
        # here, so that it does not merge the small partitions back)
        conf.set("spark.sql.adaptive.enabled", "false")
        try:
            grouped = spark.range(100).selectExpr("id % 10 AS k").groupBy("k").count()
            assert grouped.rdd.getNumPartitions() == 6
        finally:
            conf.unset("spark.sql.adaptive.enabled")
    assert conf.get("spark.sql.shuffle.partitions") == "2"
    assert conf.get("spark.sql.adaptive.coalescePartitions.minPartitionNum", None) is None
    assert conf.get("spark.sql.files.minPartitionNum", None) is None

    # A session already split finer keeps its own count; a failing block
    # still puts the settings back.
    conf.set("spark.sql.shuffle.partitions", "40")
    try:
        with pytest.raises(RuntimeError):
            with vx.utils.shuffle_parallelism(spark):
                assert conf.get("spark.sql.shuffle.partitions") == "40"
                raise RuntimeError("stop")
        assert conf.get("spark.sql.shuffle.partitions") == "40"
        assert conf.get("spark.sql.files.minPartitionNum", None) is None
    finally:
        conf.set("spark.sql.shuffle.partitions", "2")


# Publisher base rows (user, interest, age, gender): u1 has two ages and two
# interests, so each of its groups holds it more than once; the null user
# counts in no group, and a group made of it alone counts 0.
BASE_ROWS = [
    ("u1", "sports", "18-24", "f"), ("u1", "sports", "25-34", "f"),
    ("u1", "music", "18-24", "f"), ("u1", "music", "25-34", "f"),
    ("u2", "sports", "N/A", "m"), ("u3", "music", "18-24", "f"),
    (None, "sports", "18-24", "f"), (None, "news", "N/A", "f"),
]
EXPECTED_USERS = [
    {("sports",): 2, ("music",): 2, ("news",): 0},
    {("18-24",): 2, ("25-34",): 1, ("N/A",): 1},
    {("f",): 2, ("m",): 1},
    {("sports", "18-24"): 1, ("sports", "25-34"): 1, ("music", "18-24"): 2, ("music", "25-34"): 1,
     ("sports", "N/A"): 1, ("news", "N/A"): 0},
    {("sports", "f"): 1, ("music", "f"): 2, ("sports", "m"): 1, ("news", "f"): 0},
    {("18-24", "f"): 2, ("25-34", "f"): 1, ("N/A", "m"): 1, ("N/A", "f"): 0},
]


@pytest.mark.parametrize("by_user", [False, True], ids=["any-partitioning", "partitioned-by-user"])
def test_distinct_users_of_every_aggregation(vx, spark, by_user):
    frame = spark.createDataFrame(BASE_ROWS, "user_id string, interest string, age string, "
                                             "gender string")
    if by_user:
        frame = frame.repartition(3, "user_id")
    insights = importlib.import_module("vx_media_dcr.spark.insights")
    aggregations = importlib.import_module("vx_media_dcr.common.metrics").AGGREGATIONS_WITH_DEMOGRAPHICS
    counts = insights.grouping_set_counts(frame, aggregations)
    assert [counts[i] for i in range(len(aggregations))] == EXPECTED_USERS

    # Matched rows lead with the audience type: a user counts once per type
    # and group, repeated rows included.
    matched = spark.createDataFrame(
        [("u1", "sports", "a"), ("u1", "sports", "a"), ("u2", "sports", "a"), ("u1", "sports", "b"),
         ("u2", "music", "b")], "user_id string, interest string, audience_type string")
    if by_user:
        matched = matched.repartition(3, "user_id")
    counts = insights.grouping_set_counts(matched, [["interest"]], leading=["audience_type"])
    assert counts == {0: {("a", "sports"): 2, ("b", "sports"): 1, ("b", "music"): 1}}
