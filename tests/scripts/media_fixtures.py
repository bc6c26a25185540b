"""Shared pieces of the media script tests: one local Spark session for the
whole run, the packed vx_media_dcr archive, a generated room, and running a
shipped run script in this process against that session."""

import csv
import importlib.util
import io
import json
import os
import runpy
import sys
import tarfile
from pathlib import Path

import pytest

from script_helpers import ASSETS, DOUBLES, REPO, shipped_script

PACKAGE_MANIFEST = ASSETS / "media" / "vx_media_dcr.txt"
RUN_SCRIPTS = ASSETS / "media_insights" / "v5"

_spark_missing = importlib.util.find_spec("pyspark") is None
if _spark_missing and os.environ.get("CI"):
    raise RuntimeError("pyspark is not installed (tests/scripts_requirements.txt lists it)")
needs_spark = pytest.mark.skipif(_spark_missing, reason="pyspark is not installed")


def _load_packer():
    spec = importlib.util.spec_from_file_location("pack_archive", REPO / "scripts" / "pack_archive.py")
    module = importlib.util.module_from_spec(spec)
    sys.modules.setdefault(spec.name, module)
    spec.loader.exec_module(module)
    return module


_archive = None


def package_archive():
    """The archive bytes as the build packs them."""
    global _archive
    if _archive is None:
        _archive = _load_packer().pack(PACKAGE_MANIFEST)
    return _archive


def _forget_package():
    for name in [n for n in sys.modules if n.split(".")[0] == "vx_media_dcr"]:
        del sys.modules[name]


@pytest.fixture(scope="session")
def spark():
    from pyspark.sql import SparkSession

    if str(DOUBLES) not in sys.path:
        sys.path.insert(0, str(DOUBLES))
    session = (SparkSession.builder.master("local[2]").appName("media-tests")
               .config("spark.ui.enabled", "false")
               .config("spark.ui.showConsoleProgress", "false")
               .config("spark.sql.shuffle.partitions", "2")
               .config("spark.default.parallelism", "2")
               .config("spark.driver.extraJavaOptions", "-XX:TieredStopAtLevel=1 -XX:+UseSerialGC")
               .getOrCreate())
    session.sparkContext.setLogLevel("ERROR")
    from quillmoor_util import spark as double

    double.share_session(session)
    yield session
    double.share_session(None)
    session.stop()


@pytest.fixture(scope="module")
def vx(tmp_path_factory, spark):
    """The media insights entry of the package, unpacked from the packed
    archive and imported afresh (once per test module)."""
    folder = tmp_path_factory.mktemp("unpacked")
    with tarfile.open(fileobj=io.BytesIO(package_archive())) as archive:
        archive.extractall(folder)
    _forget_package()
    with pytest.MonkeyPatch.context() as patch:
        patch.syspath_prepend(str(folder))
        patch.setenv("TZR_TEST_ROOT", str(folder / "no-root"))
        from vx_media_dcr import media_insights

        yield media_insights
    _forget_package()


@pytest.fixture
def package(monkeypatch):
    """The package's modules as the source tree holds them (no engine needed)."""
    _forget_package()
    monkeypatch.syspath_prepend(str(DOUBLES))
    monkeypatch.syspath_prepend(str(ASSETS / "media"))
    from vx_media_dcr.common import embeddings, input_files
    from vx_media_dcr.common.error import MediaDcrError
    from vx_media_dcr.sqlite import db

    yield {"input_files": input_files, "embeddings": embeddings, "db": db, "error": MediaDcrError}
    _forget_package()


def run_script(name, root, monkeypatch, env=None, mount_as=None, scripts=RUN_SCRIPTS):
    """Runs the run script of computation `name` (from the folder `scripts`,
    v5's by default) as the container would (its /input/run.py, the archive
    at /input/vx_media_dcr.tar.gz), in this process. Returns the exit status
    (0 when the script ran through)."""
    inputs = root / "input"
    (inputs / "vx_media_dcr.tar.gz").write_bytes(package_archive())
    script = inputs / (mount_as or "run.py")
    script.write_bytes(shipped_script(scripts / f"{name}.py"))
    return run_in_process(script, root, monkeypatch, env)


def run_in_process(script, root, monkeypatch, env=None):
    """Runs `script` as __main__ in this process, with the test root at `root`
    and the variables `env` set (a variable whose value is None unset), the
    platform's library stood in for by the doubles; the package it imported
    is forgotten afterwards. Returns the exit status (0 when the script ran
    through)."""
    monkeypatch.setenv("TZR_TEST_ROOT", str(root))
    for key, value in (env or {}).items():
        if value is None:
            monkeypatch.delenv(key, raising=False)
        else:
            monkeypatch.setenv(key, value)
    if str(DOUBLES) not in sys.path:
        monkeypatch.syspath_prepend(str(DOUBLES))
    saved_path = list(sys.path)
    _forget_package()
    try:
        runpy.run_path(str(script), run_name="__main__")
        return 0
    except SystemExit as stop:
        return stop.code if isinstance(stop.code, int) else 1
    finally:
        sys.path[:] = saved_path
        _forget_package()


# A generated room -----------------------------------------------------------
#
# Publisher: users u0000..u0999, user i holds matching id m<i>; u0000 also
# holds m9999. Segments: "sports" for even users, "music" for users with
# i % 4 == 1 and for users below 400 with i % 4 == 3; the other users
# (i % 4 == 3 from 400 on) have none. Demographics: age "18-24" when
# i % 3 == 0, "25-34" when i % 3 == 1, unknown otherwise; gender "f" below
# 500, "m" from 500 on.
# Advertiser: "shoes" = m0000..m0399, m9999 and 50 ids unknown to the
# publisher (451 rows, plus 10 exact duplicates); "cats" = m0000..m0149 (an
# overlap of exactly 150); "dogs" = m0000..m0148 (149, below the threshold).

NUM_USERS = 1000


def user(i):
    return f"u{i:04d}"


def matching_rows():
    return [(user(i), f"m{i:04d}") for i in range(NUM_USERS)] + [(user(0), "m9999")]


def audience_rows():
    shoes = ([(f"m{i:04d}", "shoes") for i in range(400)] + [("m9999", "shoes")]
             + [(f"x{i:03d}", "shoes") for i in range(50)])
    duplicates = [(f"m{i:04d}", "shoes") for i in range(10)]
    cats = [(f"m{i:04d}", "cats") for i in range(150)]
    dogs = [(f"m{i:04d}", "dogs") for i in range(149)]
    return shoes + duplicates + cats + dogs


def segment_rows():
    rows = []
    for i in range(NUM_USERS):
        if i % 2 == 0:
            rows.append((user(i), "sports"))
        if i % 4 == 1 or (i < 400 and i % 4 == 3):
            rows.append((user(i), "music"))
    return rows


def demographic_rows():
    ages = {0: "18-24", 1: "25-34", 2: ""}
    return [(user(i), ages[i % 3], "f" if i < 500 else "m") for i in range(NUM_USERS)]


def embedding_rows():
    """Two scopes; the first value tells "shoes" users apart, the second is
    filler."""
    rows = []
    for i in range(NUM_USERS):
        for scope in ("news", "video"):
            signal = 1.0 if i < 400 else 0.0
            rows.append((user(i), scope, signal + (i % 7) / 100, (i % 11) / 10))
    return rows


def write_csv(path, rows):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows(rows)


def write_config(root, **flags):
    config = {"modelEvaluation": flags.pop("modelEvaluation", None), "enableDebugMode": False,
              "enableRetargeting": False, "enableInsights": False, "enableLookalike": False,
              "hideAbsoluteValuesFromInsights": False, "enableExclusionTargeting": False}
    config.update(flags)
    (root / "input" / "lm_dcr_config.json").write_text(json.dumps(config, separators=(",", ":")))
