#!/usr/bin/env python3
"""Media insights on Spark, local and on a standalone cluster, against the
same work in DuckDB.

Times the script package's `overlap_basic` and `compute_data_insights` (the
package as the build packs it) over generated data of 1, 3 and 10 million
matching rows, in one run: on a local Spark session of `--cores` threads and
on a Spark standalone cluster started here on 127.0.0.1 (a master and
`--cores`/2 workers of two cores, from pyspark's own classes), and the same
joins and aggregations written as DuckDB SQL over the same Parquet files
with as many threads. Each session first runs both steps once on a small
input, untimed (JVM start, class loading, code generation). Reported per
size, step and mode: seconds, seconds per million matching rows, and the
ratio to DuckDB. Goals: per mode, the time per million rows of the sizes
within 1.5x of each other; at 10 million rows overlap within 2x of DuckDB
and insights within 3x.

Generated room, for N matching rows: N publisher users with one matching id
each; 5 advertiser audiences over 30 % of the matching ids (and as many
ids unknown to the publisher); every user in 1 to 3 of 20 segments; an age
(6 values, some unknown) and a gender for every user.

    pip install -r bench/media_requirements.txt
    python3 bench/media_spark_bench.py [--sizes 1000000 3000000 10000000] [--cores 4] [--repeat 1]
                                       [--before-manifest OTHER_CHECKOUT/assets/media/vx_media_dcr.txt]
                                       [--modes local cluster] [--driver-memory 6g]
                                       [--executor-memory 3g]
"""
import argparse
import io
import json
import os
import pathlib
import shutil
import sys
import tarfile
import tempfile
import time

REPO = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPO / "tests" / "doubles"))  # quillmoor_util for the package's errors
sys.path.insert(0, str(REPO / "tests" / "spark_cluster"))  # the standalone cluster
WARM_UP_ROWS = 100_000
STEPS = ("overlap_basic", "compute_data_insights")


def unpack_package(folder, manifest, name="vx_media_dcr"):
    """The media insights entry of the package packed from `manifest`,
    imported as the top-level package `name`: the package imports itself
    only relatively, so a second revision can run beside the first in the
    same process under another name."""
    import importlib

    sys.path.insert(0, str(REPO / "scripts"))
    import pack_archive

    archive = pack_archive.pack(pathlib.Path(manifest))
    with tarfile.open(fileobj=io.BytesIO(archive)) as opened:
        opened.extractall(folder, filter="data")
    if name != "vx_media_dcr":
        (folder / "vx_media_dcr").rename(folder / name)
    sys.path.insert(0, str(folder))
    package = importlib.import_module(name)
    # The media insights entry; a package from before the entry modules
    # exposed the operations at its top.
    try:
        return importlib.import_module(f"{name}.media_insights")
    except ImportError:
        return package


def generate(ss, folder, rows):
    from pyspark.sql import functions as F

    ids = ss.range(rows).withColumn("user_id", F.format_string("u%010d", "id"))
    ids.select("user_id", F.format_string("m%010d", "id").alias("matching_id")) \
        .write.parquet(str(folder / "matching.parquet"))
    share = int(rows * 0.3)
    known = ss.range(share).select(
        F.format_string("m%010d", (F.col("id") * 7919) % rows).alias("matching_id"),
        F.format_string("audience_%d", F.col("id") % 5).alias("audience_type"))
    unknown = ss.range(share).select(F.format_string("x%010d", "id").alias("matching_id"),
                                     F.format_string("audience_%d", F.col("id") % 5).alias("audience_type"))
    known.union(unknown).write.parquet(str(folder / "audiences.parquet"))
    segments = ids.select("user_id", F.explode(F.array(
        F.col("id") % 20, (F.col("id") * 3 + 1) % 20, (F.col("id") * 7 + 2) % 20)).alias("s"),
        "id").where((F.col("s") != 19) | (F.col("id") % 2 == 0)) \
        .select("user_id", F.format_string("segment_%02d", "s").alias("segment")).distinct()
    segments.write.parquet(str(folder / "segments.parquet"))
    ids.select("user_id", F.when(F.col("id") % 7 == 6, F.lit(None))
               .otherwise(F.format_string("age_%d", F.col("id") % 6)).alias("age"),
               F.when(F.col("id") % 2 == 0, "f").otherwise("m").alias("gender")) \
        .write.parquet(str(folder / "demographics.parquet"))
    ids.select("user_id", F.lit("NO_SCOPE").alias("scope")) \
        .write.parquet(str(folder / "relevant_users.parquet"))


def timed(function):
    start = time.perf_counter()
    function()
    return time.perf_counter() - start


def stage_seconds(folder, operation):
    """The package's own timers of its last run of `operation`: (scope,
    seconds) per timed stage, from the report left in its output folder
    (which holds every block the process timed so far)."""
    import csv

    last = {}
    with open(folder / "timer_report.csv", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row["scope"].split("/")[0] == operation:
                last[row["scope"]] = round(float(row["total_seconds"]), 2)
    return list(last.items())


def run_spark(vx, ss, data, work, side, steps=STEPS):
    out = work / f"spark-{side}"
    shutil.rmtree(out, ignore_errors=True)
    for sub in ("overlap", "insights", "scratch"):
        (out / sub).mkdir(parents=True)
    os.environ["RESULT_HASH_HASH"] = "ab" * 32
    overlap = timed(lambda: vx.overlap_basic(
        ss, vx.NodePaths(output_dir=str(out / "overlap"), temp_dir=str(out / "scratch")),
        vx.OverlapSettings(matching_path=str(data / "matching.parquet"),
                           audiences_path=str(data / "audiences.parquet"),
                           min_overlap_size_in_statistics=150)))
    insights = None if "compute_data_insights" not in steps else timed(lambda: vx.compute_data_insights(
        ss, vx.NodePaths(output_dir=str(out / "insights"), temp_dir=str(out / "scratch")),
        vx.InsightsSettings(
            overlap_path=str(out / "overlap" / "overlap.parquet"),
            audiences_path=str(data / "audiences.parquet"),
            segments_path=str(data / "segments.parquet"),
            relevant_users_path=str(data / "relevant_users.parquet"),
            demographics_path=str(data / "demographics.parquet"), round_floats_to=3,
            min_postmatch_postround_segment_size=50, min_overlap_size_in_statistics=150,
            add_noise=True, drop_na_segments=True, store_results_as_csv=False,
            hide_absolute_values_from_insights=False)))
    for step, operation in (("overlap", "overlap_basic"), ("insights", "data_insights")):
        if insights is None and step == "insights":
            continue
        for scope, seconds in stage_seconds(out / step, operation):
            print(f"STAGE {side} {scope} {seconds}", flush=True)
    return overlap, insights


DUCK_OVERLAP = """
COPY (
  SELECT m.user_id, a.audience_type, min(m.matching_id) AS matching_id
  FROM read_parquet('{data}/matching.parquet/*.parquet') m
  JOIN (SELECT DISTINCT matching_id, audience_type
        FROM read_parquet('{data}/audiences.parquet/*.parquet')) a USING (matching_id)
  GROUP BY m.user_id, a.audience_type
) TO '{out}/overlap.parquet' (FORMAT parquet);
"""
DUCK_OVERLAP_STATISTICS = """
SELECT a.audience_type, a.advertiser_size, coalesce(o.overlap_size, 0)
FROM (SELECT audience_type, count(*) AS advertiser_size
      FROM (SELECT DISTINCT matching_id, audience_type
            FROM read_parquet('{data}/audiences.parquet/*.parquet')) GROUP BY audience_type) a
LEFT JOIN (SELECT audience_type, count(*) AS overlap_size
           FROM read_parquet('{out}/overlap.parquet') GROUP BY audience_type) o USING (audience_type)
ORDER BY a.audience_type
"""
DUCK_INSIGHTS = """
CREATE OR REPLACE TEMP TABLE base AS
SELECT DISTINCT u.user_id, coalesce(s.segment, 'N/A') AS interest,
       coalesce(d.age, 'N/A') AS age, coalesce(d.gender, 'N/A') AS gender
FROM (SELECT DISTINCT user_id FROM read_parquet('{data}/relevant_users.parquet/*.parquet')) u
LEFT JOIN read_parquet('{data}/segments.parquet/*.parquet') s USING (user_id)
LEFT JOIN read_parquet('{data}/demographics.parquet/*.parquet') d USING (user_id);
CREATE OR REPLACE TEMP TABLE matched AS
SELECT b.*, o.audience_type FROM base b
JOIN (SELECT DISTINCT user_id, audience_type FROM read_parquet('{out}/overlap.parquet')) o USING (user_id);
SELECT interest, age, gender, count(DISTINCT user_id) FROM base
GROUP BY GROUPING SETS ((interest), (age), (gender), (interest, age), (interest, gender), (age, gender));
"""
DUCK_INSIGHTS_MATCHED = """
SELECT audience_type, interest, age, gender, count(DISTINCT user_id) FROM matched
GROUP BY GROUPING SETS ((audience_type, interest), (audience_type, age), (audience_type, gender),
                        (audience_type, interest, age), (audience_type, interest, gender),
                        (audience_type, age, gender));
"""


def run_duckdb(data, work, threads, steps=STEPS):
    import duckdb

    out = work / "duckdb"
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir()
    con = duckdb.connect()
    con.execute(f"SET threads = {threads}")
    con.execute(f"SET temp_directory = '{out}/tmp'")

    def overlap():
        con.execute(DUCK_OVERLAP.format(data=data, out=out))
        con.execute(DUCK_OVERLAP_STATISTICS.format(data=data, out=out)).fetchall()

    def insights():
        con.execute(DUCK_INSIGHTS.format(data=data, out=out)).fetchall()
        con.execute(DUCK_INSIGHTS_MATCHED).fetchall()

    return timed(overlap), timed(insights) if "compute_data_insights" in steps else None


def open_session(mode, args, work_root, cluster):
    from pyspark.sql import SparkSession

    builder = SparkSession.builder.appName("MDCR")
    settings = {"spark.driver.memory": args.driver_memory, "spark.ui.enabled": "false",
                "spark.ui.showConsoleProgress": "false",
                "spark.local.dir": str(work_root / "spark-local")}
    if mode == "local":
        settings["spark.master"] = f"local[{args.cores}]"
    else:
        settings.update(cluster.session_settings(executor_memory=args.executor_memory))
    for key, value in settings.items():
        builder = builder.config(key, value)
    ss = builder.getOrCreate()
    ss.sparkContext.setLogLevel("ERROR")
    if mode == "cluster":
        # Timing starts with every executor registered.
        status = ss.sparkContext._jsc.sc().getExecutorMemoryStatus
        while status().size() < cluster.workers + 1:
            time.sleep(0.2)
    return ss


def data_folder(work_root, rows):
    return work_root / f"rows-{rows}" / "data"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[1])
    parser.add_argument("--sizes", type=int, nargs="+",
                        default=[1_000_000, 3_000_000, 10_000_000])
    parser.add_argument("--modes", nargs="+", choices=["local", "cluster"],
                        default=["local", "cluster"])
    parser.add_argument("--cores", type=int, default=4,
                        help="threads of the local session and of DuckDB; the cluster has "
                             "cores/2 workers of two cores")
    parser.add_argument("--driver-memory", default="6g")
    parser.add_argument("--executor-memory", default="3g")
    parser.add_argument("--manifest", default=str(REPO / "assets" / "media" / "vx_media_dcr.txt"),
                        help="package manifest to pack, for a run of another revision's package "
                             "on the same data (default: this checkout's)")
    parser.add_argument("--before-manifest", default=None,
                        help="manifest of an earlier revision's package (e.g. in a checkout of "
                             "it), run beside this one in the same sessions on the same data, "
                             "the two sides alternated")
    parser.add_argument("--steps", nargs="+", choices=STEPS, default=list(STEPS),
                        help="the steps timed (the overlap runs in any case: the insights read "
                             "it)")
    parser.add_argument("--repeat", type=int, default=1,
                        help="timed runs of each side per size (reported: the fastest, and the "
                             "range)")
    parser.add_argument("--work", default=None,
                        help="folder for the data, kept for later runs, which reuse the data "
                             "generated there (default: a temporary folder, removed)")
    args = parser.parse_args()

    work_root = pathlib.Path(args.work or tempfile.mkdtemp(prefix="media-bench-"))
    shutil.rmtree(work_root / "package", ignore_errors=True)
    packages = {"after": unpack_package(work_root / "package", args.manifest)}
    if args.before_manifest:
        shutil.rmtree(work_root / "package-before", ignore_errors=True)
        packages["before"] = unpack_package(work_root / "package-before", args.before_manifest,
                                            "vx_media_dcr_before")
    vx = packages["after"]
    from standalone import StandaloneCluster

    results = []
    duckdb_seconds = {}
    for mode in args.modes:
        cluster = None
        if mode == "cluster":
            shutil.rmtree(work_root / "cluster", ignore_errors=True)
            cluster = StandaloneCluster(work_root / "cluster", workers=max(1, args.cores // 2),
                                        worker_cores=2, worker_memory=args.executor_memory).start()
        try:
            ss = open_session(mode, args, work_root, cluster)
            for rows in [WARM_UP_ROWS] + args.sizes:
                data = data_folder(work_root, rows)
                # The relevant users are written last: their presence means a
                # whole earlier generation of this size.
                if not (data / "relevant_users.parquet" / "_SUCCESS").exists():
                    shutil.rmtree(data, ignore_errors=True)
                    data.mkdir(parents=True)
                    generate(ss, data, rows)
                # The partitioning that the run scripts would get for these inputs.
                settings = dict(vx.utils.get_spark_config([str(data / "matching.parquet"),
                                                           str(data / "audiences.parquet")]))
                ss.conf.set("spark.sql.shuffle.partitions",
                            settings["spark.sql.shuffle.partitions"])
                sides = list(packages)
                timings = {side: [] for side in sides}
                duck_runs = []
                # Each repetition runs every side and DuckDB once, the sides
                # in turn first, so that a change of the machine's load
                # falls on all of them.
                for repetition in range(1 if rows == WARM_UP_ROWS else args.repeat):
                    for side in sides[repetition % len(sides):] + sides[:repetition % len(sides)]:
                        timings[side].append(run_spark(packages[side], ss, data,
                                                       data.parent / mode, side, args.steps))
                        print(f"RUN {side} {rows} {mode} overlap, insights "
                              f"{timings[side][-1]}", flush=True)
                    if rows != WARM_UP_ROWS:
                        duck_runs.append(run_duckdb(data, data.parent, args.cores, args.steps))
                        print(f"RUN duckdb {rows} overlap, insights {duck_runs[-1]}", flush=True)
                    if len(sides) == 2:
                        # Both revisions publish the same numbers (the noise
                        # has the same seed).
                        for output in ("overlap/overlap.json", "insights/segments.json"):
                            files = [data.parent / mode / f"spark-{side}" / output
                                     for side in sides]
                            if all(f.exists() for f in files):
                                same = files[0].read_bytes() == files[1].read_bytes()
                                print(f"OUTPUT {output} {'same' if same else 'DIFFERENT'}",
                                      flush=True)
                if rows == WARM_UP_ROWS:
                    continue
                duckdb_seconds.setdefault(rows, []).extend(duck_runs)
                duck_overlap = min(r[0] for r in duckdb_seconds[rows])
                duck_insights = min((r[1] for r in duckdb_seconds[rows] if r[1] is not None),
                                    default=None)
                millions = rows / 1e6
                for side in sides:
                    for index, (step, duck_s) in enumerate((("overlap_basic", duck_overlap),
                                                            ("compute_data_insights",
                                                             duck_insights))):
                        runs = [t[index] for t in timings[side]]
                        if step not in args.steps:
                            continue
                        spark_s = min(runs)
                        results.append({"rows": rows, "mode": mode, "step": step, "side": side,
                                        "spark_s": round(spark_s, 2),
                                        "spark_s_range": [round(min(runs), 2),
                                                          round(max(runs), 2)],
                                        "spark_s_per_million": round(spark_s / millions, 3),
                                        "duckdb_s": round(duck_s, 2),
                                        "ratio_to_duckdb": round(spark_s / duck_s, 1),
                                        "load_average": round(os.getloadavg()[0], 1)})
                        # A long run reports each size as soon as it is measured.
                        print("RESULT " + json.dumps(results[-1]), flush=True)
            ss.stop()
        finally:
            if cluster is not None:
                cluster.stop()

    print(f"{'rows':>10} {'step':<22} {'mode':<8} {'side':<7} {'spark s':>9} {'range':>13} "
          f"{'s/M rows':>9} {'duckdb s':>9} {'ratio':>6} {'load':>5}")
    for r in sorted(results, key=lambda r: (r["step"] != "overlap_basic", r["rows"], r["mode"],
                                            r["side"] != "before")):
        low, high = r["spark_s_range"]
        print(f"{r['rows']:>10} {r['step']:<22} {r['mode']:<8} {r['side']:<7} {r['spark_s']:>9} "
              f"{f'{low}-{high}':>13} {r['spark_s_per_million']:>9} {r['duckdb_s']:>9} "
              f"{r['ratio_to_duckdb']:>6} {r['load_average']:>5}")
    for step in ("overlap_basic", "compute_data_insights"):
        for mode in args.modes:
            for side in packages:
                per_million = [r["spark_s_per_million"] for r in results
                               if r["step"] == step and r["mode"] == mode and r["side"] == side]
                if len(per_million) > 1:
                    spread = max(per_million) / min(per_million)
                    print(f"{step} ({mode}, {side}): time per million rows varies {spread:.2f}x "
                          f"across sizes (goal: within 1.5x)")
        for rows in args.sizes:
            by_mode = {r["mode"]: r["spark_s"] for r in results
                       if r["step"] == step and r["rows"] == rows and r["side"] == "after"}
            if len(by_mode) == 2:
                print(f"{step} at {rows} rows: cluster / local "
                      f"{by_mode['cluster'] / by_mode['local']:.2f}x")
    print(json.dumps(results))
    if not args.work:
        shutil.rmtree(work_root, ignore_errors=True)


if __name__ == "__main__":
    main()
