"""Runs the media package's overlap and insights on one Spark session, in a
process of its own (one Spark context per process: the cluster's driver
cannot share a process with the local session of the other script tests).

    python run_media.py SPEC.json

SPEC holds: "package" (the folder the archive was unpacked into), "settings"
(the session's Spark settings), "data" (the inputs' folder), "out" (the
output folder; "overlap" and "insights" go below it), "scratch", and
optionally "links": {"target": folder, "worker_dirs": [...]}, which, once
the executors run, puts a link named "shared" to `target` into the working
folder of every executor of those workers (so that a path under
/proc/self/cwd/shared names `target` for them and a folder of their own for
every other executor). Exits 0 when both operations ran through, 3 with
"REFUSED: <safe message>" on the standard output when the package refused.
"""

import json
import os
import pathlib
import sys
import time


def _wait_for_executors(ss, count, timeout=120):
    # The driver is listed among the block managers too.
    status = ss.sparkContext._jsc.sc().getExecutorMemoryStatus()
    deadline = time.monotonic() + timeout
    while status.size() < count + 1:
        if time.monotonic() > deadline:
            raise RuntimeError("the cluster's executors did not start")
        time.sleep(0.2)
        status = ss.sparkContext._jsc.sc().getExecutorMemoryStatus()


def _link_executor_folders(ss, links):
    application = ss.sparkContext.applicationId
    for worker in links["worker_dirs"]:
        for executor in sorted((pathlib.Path(worker) / application).iterdir()):
            os.symlink(links["target"], executor / "shared")


def main():
    spec = json.loads(pathlib.Path(sys.argv[1]).read_text())
    sys.path.insert(0, spec["package"])
    from pyspark.sql import SparkSession

    builder = SparkSession.builder.appName("media-cluster-test")
    for key, value in spec["settings"].items():
        builder = builder.config(key, value)
    ss = builder.getOrCreate()
    ss.sparkContext.setLogLevel("ERROR")
    from vx_media_dcr import media_insights as vx

    print("APPLICATION " + ss.sparkContext.applicationId, flush=True)

    if spec.get("executors"):
        _wait_for_executors(ss, spec["executors"])
    print(f"SLOTS {vx.utils.task_slots(ss)}", flush=True)
    if spec.get("links"):
        _link_executor_folders(ss, spec["links"])
    data, out = spec["data"], spec["out"]
    for sub in ("overlap", "insights"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    os.makedirs(spec["scratch"], exist_ok=True)
    try:
        vx.overlap_basic(ss, vx.NodePaths(output_dir=f"{out}/overlap", temp_dir=spec["scratch"]),
                         vx.OverlapSettings(matching_path=f"{data}/matching.parquet",
                                            audiences_path=f"{data}/audiences.parquet",
                                            min_overlap_size_in_statistics=spec.get("min_overlap", 150),
                                            add_noise=spec.get("add_noise", True)))
        vx.compute_data_insights(
            ss, vx.NodePaths(output_dir=f"{out}/insights", temp_dir=spec["scratch"]),
            vx.InsightsSettings(
                overlap_path=f"{out}/overlap/overlap.parquet",
                audiences_path=f"{data}/audiences.parquet",
                segments_path=f"{data}/segments.parquet",
                relevant_users_path=f"{data}/relevant_users.parquet",
                demographics_path=f"{data}/demographics.parquet", round_floats_to=3,
                min_postmatch_postround_segment_size=spec.get("min_segment", 50),
                min_overlap_size_in_statistics=spec.get("min_overlap", 150),
                add_noise=spec.get("add_noise", True), drop_na_segments=True,
                store_results_as_csv=False, hide_absolute_values_from_insights=False))
    except vx.MediaDcrError as error:
        print("REFUSED: " + error.safe_str(), flush=True)
        ss.stop()
        sys.exit(3)
    ss.stop()


if __name__ == "__main__":
    main()
