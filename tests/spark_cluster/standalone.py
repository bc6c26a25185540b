"""A Spark standalone cluster on this machine: a master and workers started
from the classes of the installed pyspark (its jars and a Java runtime are
all it needs), listening on 127.0.0.1 only. Used by the cluster tests and by
bench/media_spark_bench.py."""

import os
import pathlib
import socket
import subprocess
import time

import pyspark

SPARK_HOME = pathlib.Path(pyspark.__file__).resolve().parent
HOST = "127.0.0.1"
# The daemons only route work: a small heap each, and the JVM's quick start.
DAEMON_JAVA_OPTIONS = ["-Xmx256m", "-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC"]


def _scala_version():
    # The executors' launcher needs it and would otherwise look for a source
    # build; pyspark's own scripts take it from the same jar names.
    (core,) = SPARK_HOME.glob("jars/spark-core_*.jar")
    return core.name.split("_", 1)[1].split("-", 1)[0]


def _free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


class StandaloneCluster:
    """Start with `start()`, stop with `stop()` (or use it as a context).
    Each worker gets `worker_cores` task slots, `worker_memory` for its
    executors and a work folder of its own under `folder` (the executors run
    inside it: `worker_dirs[i]/<application id>/<executor id>`)."""

    def __init__(self, folder, workers=2, worker_cores=2, worker_memory="1g", start_timeout=90):
        self.folder = pathlib.Path(folder)
        self.workers = workers
        self.worker_cores = worker_cores
        self.worker_memory = worker_memory
        self.start_timeout = start_timeout
        self.master_url = None
        self.worker_dirs = []
        self._processes = []

    def _launch(self, name, main_class, arguments):
        log = self.folder / f"{name}.log"
        env = dict(os.environ, SPARK_HOME=str(SPARK_HOME), SPARK_LOCAL_IP=HOST,
                   SPARK_SCALA_VERSION=_scala_version(),
                   SPARK_NO_DAEMONIZE="1")
        command = ["java", *DAEMON_JAVA_OPTIONS, "-cp", str(SPARK_HOME / "jars" / "*"),
                   main_class, *arguments]
        with open(log, "wb") as out:
            process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, env=env,
                                       cwd=self.folder, start_new_session=True)
        self._processes.append(process)
        return process, log

    def _wait_for(self, process, log, text):
        deadline = time.monotonic() + self.start_timeout
        while time.monotonic() < deadline:
            if process.poll() is not None:
                raise RuntimeError(f"{log.name} stopped:\n{log.read_text(errors='replace')[-3000:]}")
            if text in log.read_text(errors="replace"):
                return
            time.sleep(0.2)
        raise RuntimeError(f"{log.name} did not start in time:\n"
                           f"{log.read_text(errors='replace')[-3000:]}")

    def start(self):
        self.folder.mkdir(parents=True, exist_ok=True)
        port = _free_port()
        master, log = self._launch("master", "org.apache.spark.deploy.master.Master",
                                   ["--host", HOST, "--port", str(port), "--webui-port", "0"])
        self.master_url = f"spark://{HOST}:{port}"
        self._wait_for(master, log, "I have been elected leader")
        for index in range(self.workers):
            work = self.folder / f"worker{index}"
            work.mkdir(exist_ok=True)
            self.worker_dirs.append(work)
            worker, log = self._launch(
                f"worker{index}", "org.apache.spark.deploy.worker.Worker",
                ["--host", HOST, "--webui-port", "0", "--cores", str(self.worker_cores),
                 "--memory", self.worker_memory, "--work-dir", str(work), self.master_url])
            self._wait_for(worker, log, "Successfully registered with master")
        return self

    def stop(self):
        # Workers first, so that they do not try to reach a master that left.
        for process in reversed(self._processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self._processes):
            try:
                process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self._processes.clear()

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.stop()
            raise

    def __exit__(self, *exc):
        self.stop()

    def session_settings(self, executor_memory="512m"):
        """Settings of a driver for this cluster: every worker runs one
        executor with all its cores; everything listens on 127.0.0.1."""
        import sys

        return {
            "spark.master": self.master_url,
            "spark.driver.host": HOST,
            "spark.driver.bindAddress": HOST,
            "spark.executor.cores": str(self.worker_cores),
            "spark.executor.memory": executor_memory,
            "spark.cores.max": str(self.worker_cores * self.workers),
            "spark.executor.extraJavaOptions": "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC",
            "spark.pyspark.python": sys.executable,
            "spark.ui.enabled": "false",
            "spark.ui.showConsoleProgress": "false",
        }
