"""The media package's overlap and insights give the same bytes however the
work is split (two local partitionings and a standalone cluster of two
workers), equal to counts computed independently here; and an executor
that does not see the driver's folders gets the run refused, never
published in part."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pandas as pd

from conftest import HERE, needs_spark
from media_room import check_insights, expected_overlap, read_room

pytestmark = needs_spark

DOUBLES = HERE.parent / "doubles"
QUICK_JVM = "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC"
MIN_SEGMENT, MIN_OVERLAP = 5, 20

# Two local sessions that split every scan and shuffle differently: few large
# partitions with adaptive merging, against many small ones without.
LOCAL_FEW = {"spark.master": "local[2]", "spark.sql.shuffle.partitions": "1"}
LOCAL_MANY = {"spark.master": "local[3]", "spark.sql.shuffle.partitions": "23",
              "spark.sql.adaptive.enabled": "false",
              "spark.sql.files.maxPartitionBytes": "4096", "spark.sql.files.openCostInBytes": "0"}


def run_media(tmp_path, name, package, room, settings, out=None, scratch=None, cwd=None,
              **extra):
    """Runs run_media.py in a process of its own; returns (exit status,
    standard output, output folder)."""
    out = out or str(tmp_path / name / "out")
    scratch = scratch or str(tmp_path / name / "scratch")
    os.makedirs(tmp_path / name, exist_ok=True)
    spec = dict(package=str(package), data=str(room), out=out, scratch=scratch,
                min_segment=MIN_SEGMENT, min_overlap=MIN_OVERLAP, add_noise=False,
                settings={"spark.ui.enabled": "false", "spark.ui.showConsoleProgress": "false",
                          "spark.driver.memory": "768m",
                          "spark.driver.extraJavaOptions": QUICK_JVM,
                          "spark.local.dir": str(tmp_path / name), **settings}, **extra)
    spec_path = tmp_path / name / "spec.json"
    spec_path.write_text(json.dumps(spec))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(DOUBLES)] + [
        p for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p]))
    env.pop("RESULT_HASH_HASH", None)
    env["SPARK_LOCAL_IP"] = "127.0.0.1"
    done = subprocess.run([sys.executable, str(HERE / "run_media.py"), str(spec_path)],
                          env=env, cwd=cwd, capture_output=True, text=True, timeout=600,
                          check=False)
    assert done.returncode in (0, 3), done.stdout[-2000:] + done.stderr[-6000:]
    return done.returncode, done.stdout, Path(out)


def published(out):
    """The published files, whose bytes must not depend on the partitioning,
    and the datasets in a fixed row order (their files do depend on it, and
    Parquet footers may list a column's encodings in another order)."""
    files = {"overlap.json": (out / "overlap" / "overlap.json").read_bytes(),
             "segments.json": (out / "insights" / "segments.json").read_bytes()}
    datasets = {name: pd.read_parquet(out / "overlap" / name).sort_values(keys).reset_index(drop=True)
                for name, keys in (("overlap.parquet", ["user_id", "audience_type"]),
                                   ("overlap_statistics.parquet", ["audience_type"]))}
    return files, datasets


def test_same_bytes_at_every_partitioning_and_on_a_cluster(tmp_path, package, room, cluster):
    runs = {
        "local-few": LOCAL_FEW,
        "local-many": LOCAL_MANY,
        "cluster": {**cluster.session_settings(), "spark.sql.shuffle.partitions": "9"},
    }
    outputs = {}
    for name, settings in runs.items():
        status, stdout, out = run_media(tmp_path, name, package, room, settings,
                                        executors=2 if name == "cluster" else 0)
        assert status == 0, stdout
        # The parallelism is read from the running context, a cluster's too.
        slots = {"local-few": 2, "local-many": 3, "cluster": 4}[name]
        assert f"SLOTS {slots}\n" in stdout
        outputs[name] = published(out)

    files, datasets = outputs["local-few"]
    for name in ("local-many", "cluster"):
        for key in files:
            assert outputs[name][0][key] == files[key], (name, key)
        for key in datasets:
            pd.testing.assert_frame_equal(outputs[name][1][key], datasets[key])
    matched = datasets["overlap.parquet"]

    frames = read_room(room)
    advertiser, overlap, expected_matched = expected_overlap(frames)
    pd.testing.assert_frame_equal(
        matched[["user_id", "audience_type", "matching_id"]],
        expected_matched.sort_values(["user_id", "audience_type"]).reset_index(drop=True))
    statistics = [(t, advertiser[t], overlap.get(t, 0) if overlap.get(t, 0) >= MIN_OVERLAP else 0)
                  for t in sorted(advertiser)]
    assert json.loads(files["overlap.json"])["overlap_statistics"] == [
        {"audience_type": t, "advertiser_size": a, "overlap_size": o} for t, a, o in statistics]
    assert datasets["overlap_statistics.parquet"].values.tolist() == [list(r) for r in statistics]
    check_insights(json.loads(files["segments.json"]), frames, expected_matched,
                   MIN_SEGMENT, MIN_OVERLAP)


def test_an_executor_that_does_not_see_the_output_folder(tmp_path, package, room, cluster):
    # Output and scratch are named through /proc/self/cwd/shared: the driver
    # runs in a folder whose "shared" links to the real folder, and so does
    # the first worker's executor; the second worker's executor resolves the
    # same path to a folder of its own, as if its disk were another
    # machine's.
    shared = tmp_path / "shared"
    shared.mkdir()
    driver = tmp_path / "driver"
    driver.mkdir()
    (driver / "shared").symlink_to(shared)
    status, stdout, _ = run_media(
        tmp_path, "run", package, room,
        # Every task goes to the next free slot, on either executor: no
        # preference for where a shuffle's input lies, no merged partitions.
        {**cluster.session_settings(), "spark.sql.shuffle.partitions": "8",
         "spark.sql.adaptive.enabled": "false", "spark.shuffle.reduceLocality.enabled": "false",
         "spark.locality.wait": "0"},
        out="/proc/self/cwd/shared/out", scratch="/proc/self/cwd/shared/scratch",
        cwd=driver, executors=2, links={"target": str(shared), "worker_dirs": [str(cluster.worker_dirs[0])]})
    out = shared / "out"

    # What the blind executor wrote stayed on its side.
    application = stdout.split("APPLICATION ", 1)[1].split()[0]
    blind_side = cluster.worker_dirs[1] / application
    assert any(p.is_file() for p in blind_side.glob("*/shared/**/*")), \
        "the blind executor wrote nothing: the run did not test it"
    assert status == 3, stdout
    assert "REFUSED: " in stdout and "shared" in stdout.split("REFUSED: ", 1)[1]
    # Nothing of the overlap was published, not even in part.
    assert not (out / "overlap" / "overlap.json").exists()
    assert not (out / "overlap" / "overlap.parquet").exists()
    assert not (out / "insights" / "segments.json").exists()
