"""How the media package lays out its Spark work: the task slots it reads
from the session, the shuffle settings it holds while an operation runs and
puts back afterwards, and the distinct-user counts of the insights on data
where a user has several rows per group."""

import importlib
import json
import os

import pytest

from media_fixtures import needs_spark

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


def test_insight_counts_over_users_of_several_rows(vx, spark, tmp_path):
    # u1 has two demographic pairs and two interests (one a null segment),
    # u2 one pair and no segment, u3 no demographics, u4 is not relevant,
    # the null user is relevant but joins nothing; u5 has a pair twice.
    relevant = [("u1",), ("u2",), ("u3",), ("u5",), (None,), ("u1",)]
    segments = [("u1", "sports"), ("u1", None), ("u1", "sports"), ("u3", "music"),
                ("u4", "news"), ("u5", "music"), (None, "travel")]
    demographics = [("u1", "18-24", "f"), ("u1", "25-34", "f"), ("u2", None, "m"),
                    ("u4", "65+", "m"), ("u5", "18-24", "f"), ("u5", "18-24", "f")]
    overlap = [("u1", "a", "m1"), ("u1", "b", "m2"), ("u2", "a", "m3"), ("u4", "a", "m4"),
               ("u5", "b", "m5"), ("u5", "b", "m6")]
    audiences = [("m1", "a"), ("m2", "b"), ("m9", "c"), ("m8", None)]
    paths = {}
    for name, rows, schema in (
            ("relevant_users", relevant, "user_id string"),
            ("segments", segments, "user_id string, segment string"),
            ("demographics", demographics, "user_id string, age string, gender string"),
            ("overlap", overlap, "user_id string, audience_type string, matching_id string"),
            ("audiences", audiences, "matching_id string, audience_type string")):
        paths[name] = str(tmp_path / f"{name}.parquet")
        spark.createDataFrame(rows, schema).repartition(3).write.parquet(paths[name])

    # The same counts, computed plainly; a null id matches no row.
    na = "N/A"
    users = {u for (u,) in relevant}
    interests = {u: {s if s is not None else na for v, s in segments
                     if u is not None and v == u}
                 or {na} for u in users}
    pairs = {u: {(a or na, g or na) for v, a, g in demographics
                 if u is not None and v == u}
             or {(na, na)} for u in users}
    types = {u: {t for v, t, _ in overlap if v == u} for u in users}
    aggregations = importlib.import_module("vx_media_dcr.common.metrics").AGGREGATIONS_WITH_DEMOGRAPHICS
    expected = {i: {} for i in range(len(aggregations))}
    for u in users:
        rows = [{"interest": i, "age": a, "gender": g} for i in interests[u] for a, g in pairs[u]]
        for index, columns in enumerate(aggregations):
            for leading in [None] + sorted(types[u] if u is not None else []):
                for group in {tuple(r[c] for c in columns) for r in rows}:
                    members = expected[index].setdefault((leading,) + group, set())
                    if u is not None:
                        members.add(u)

    insights = importlib.import_module("vx_media_dcr.spark.insights")
    audience_types, audience_sizes, users_count, possible_values, counts = insights.insight_counts(
        spark, paths["audiences"], paths["segments"], paths["demographics"],
        paths["relevant_users"], paths["overlap"], aggregations)
    assert audience_types == ["a", "b", "c"]
    assert audience_sizes == {"a": 2, "b": 2}
    assert users_count == 5  # four users and the null one
    assert possible_values == {"interest": ["music", "news", "sports", "travel"],
                               "age": ["18-24", "25-34", "65+", "N/A"], "gender": ["f", "m"]}
    assert counts == {i: {k: len(v) for k, v in groups.items()} for i, groups in expected.items()}


@pytest.mark.parametrize("layout", ["part-files", "one-file", "partitioned"])
def test_overlap_statistics_whatever_the_audiences_layout(vx, spark, tmp_path, layout):
    # The driver counts the sizes from the files when they are one file or
    # plain part files; a partitioned folder (the type in the folder names)
    # leaves the counting to Spark. Either
    # way: the rows per type (duplicates included, null types left out), the
    # overlap as matched users per type, and the statistics file's types.
    import pandas as pd
    import pyarrow as pa
    import pyarrow.parquet as pq

    matching = [("u1", "m1"), ("u1", "m2"), ("u2", "m3"), ("u3", "m4"), (None, "m5")]
    audiences = [("m1", "cats"), ("m2", "cats"), ("m1", "cats"), ("m3", "dogs"), ("m4", None),
                 ("m5", "dogs"), ("m9", "fish")]
    matching_path = str(tmp_path / "matching.parquet")
    spark.createDataFrame(matching, "user_id string, matching_id string").write.parquet(
        matching_path)
    audiences_path = str(tmp_path / "audiences.parquet")
    frame = spark.createDataFrame(audiences, "matching_id string, audience_type string")
    if layout == "part-files":
        frame.repartition(3).write.parquet(audiences_path)
    elif layout == "one-file":
        audiences_path = str(tmp_path / "audiences-file.parquet")
        pq.write_table(pa.table({"matching_id": [m for m, _ in audiences],
                                 "audience_type": [t for _, t in audiences]}), audiences_path)
    else:
        frame.write.partitionBy("audience_type").parquet(audiences_path)
    out = tmp_path / "out"
    out.mkdir()
    vx.overlap_basic(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(tmp_path)),
                     vx.OverlapSettings(matching_path=matching_path, audiences_path=audiences_path,
                                        min_overlap_size_in_statistics=1, add_noise=False))
    expected = [["cats", 3, 1], ["dogs", 2, 1], ["fish", 1, 0]]
    statistics = pd.read_parquet(out / "overlap_statistics.parquet")
    assert statistics.values.tolist() == expected
    assert [str(t) for t in statistics.dtypes] == ["object", "int64", "int64"]
    assert spark.read.parquet(str(out / "overlap_statistics.parquet")).dtypes == [
        ("audience_type", "string"), ("advertiser_size", "bigint"), ("overlap_size", "bigint")]
    assert sorted(os.listdir(out / "overlap_statistics.parquet")) == ["part-00000.snappy.parquet"]
    assert json.loads((out / "overlap.json").read_text())["overlap_statistics"] == [
        {"audience_type": t, "advertiser_size": a, "overlap_size": o} for t, a, o in expected]
