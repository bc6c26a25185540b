"""The statistics script of data labs v3 on, taken with its script package
from compiled labs and run as the container runs it (the script, the archive
and the configuration under /input, the validated Parquet datasets) over
small generated data: the Spark session each version asks for, the
statistics, and the safe unpacking of the archive."""

import importlib
import io
import json
import pathlib
import runpy
import shutil
import sys
import tarfile

import pandas as pd
import pytest

from lab_documents import compile_lab, create, elements, static_content

pytest.importorskip("pyspark")
if shutil.which("java") is None:
    pytest.skip("Spark needs a Java runtime", allow_module_level=True)

DOUBLES = pathlib.Path(__file__).resolve().parents[1] / "doubles"
STATISTICS = "publisher_data_statistics"

MATCHING = [("u0", "m0"), ("u0", "m9"), ("u1", "m1"), ("u2", "m2")]
SEGMENTS = [("u0", "sports"), ("u0", "music"), ("u1", "sports"), ("u7", "news")]
DEMOGRAPHICS = [("u0", "18-24", "f"), ("u1", None, "m")]
EMBEDDINGS = [("u0", "news", 0.1, 0.2), ("u2", None, 0.3, 0.4)]
COLUMNS = {"users": ["user_id", "matching_id"], "segments": ["user_id", "segment"],
           "demographics": ["user_id", "age", "gender"], "embeddings": ["user_id", "scope", "e0", "e1"]}
ROWS = {"users": MATCHING, "segments": SEGMENTS, "demographics": DEMOGRAPHICS, "embeddings": EMBEDDINGS}


def forget_package():
    for name in [n for n in sys.modules if n.split(".")[0] == "vx_media_dcr"]:
        del sys.modules[name]


@pytest.fixture(scope="module")
def spark():
    from pyspark.sql import SparkSession

    sys.path.insert(0, str(DOUBLES))
    double = importlib.import_module("quillmoor_util.spark")
    session = (SparkSession.builder.master("local[2]").appName("data-lab-tests")
               .config("spark.ui.enabled", "false").config("spark.sql.shuffle.partitions", "2").getOrCreate())
    double.share_session(session)
    yield session
    double.share_session(None)
    sys.path.remove(str(DOUBLES))


def prepare(pb, root, version):
    """The container's /input of a v`version` lab with every dataset, under `root`."""
    room = compile_lab(pb, create(version, hasSegments=True, hasDemographics=True, hasEmbeddings=True,
                                  numEmbeddings=2))
    by_id = elements(room)
    for sub in ("input", "output", "scratch", "tmp"):
        (root / sub).mkdir(parents=True)
    script = static_content(pb, by_id[STATISTICS + "_script"])
    (root / "input" / "publisher_data_statistics.py").write_bytes(script)
    (root / "input" / "vx_media_dcr.tar.gz").write_bytes(static_content(pb, by_id["vx_media_dcr"]))
    config = json.loads(static_content(pb, by_id["data_lab_config"]))
    for key, entry in config.items():
        # The enclave's /input/<dataset>/dataset.parquet, here under the root.
        path = root / entry["path"].lstrip("/")
        path.parent.mkdir(parents=True)
        kind = key[len("dataset_"):]
        pd.DataFrame(ROWS[kind], columns=COLUMNS[kind]).to_parquet(path)
        entry["path"] = str(path)
    (root / "input" / "datalab_config.json").write_text(json.dumps(config))


def run(root, monkeypatch):
    monkeypatch.setenv("TZR_TEST_ROOT", str(root))
    monkeypatch.setenv("QUILLMOOR_SPARK_CALL_LOG", str(root / "spark_calls.jsonl"))
    monkeypatch.setenv("PDS_CONFIG_PATH", str(root / "input" / "datalab_config.json"))
    saved = list(sys.path)
    forget_package()
    try:
        runpy.run_path(str(root / "input" / "publisher_data_statistics.py"), run_name="__main__")
    finally:
        sys.path[:] = saved
        forget_package()
    return [json.loads(line) for line in (root / "spark_calls.jsonl").read_text().splitlines()]


@pytest.mark.parametrize("version", [3, 4, 5, 6])
def test_statistics_and_spark_session_of_each_version(pb, tmp_path, monkeypatch, spark, version):
    prepare(pb, tmp_path, version)
    calls = run(tmp_path, monkeypatch)
    assert [(c["scratch_dir"], c["name"]) for c in calls] == [(str(tmp_path / "scratch"), "DataLab")]
    inputs = [str(tmp_path / "input" / f"dataset_{k}" / "dataset.parquet")
              for k in ("users", "embeddings", "demographics", "segments")]
    if version < 5:
        # The session is sized by the input files, users first.
        assert (calls[0]["input_files"], calls[0]["config"]) == (inputs, None)
    else:
        # The package computes the session's settings from them.
        settings = dict(calls[0]["config"])
        assert calls[0]["input_files"] is None
        assert int(settings["spark.default.parallelism"]) >= 1
    statistics = json.loads((tmp_path / "output" / "statistics.json").read_text())
    assert statistics["users"]["num_users"] == 3 and statistics["users"]["num_rows"] == 4
    assert statistics["segments"]["num_users_in_matching"] == 2
    assert statistics["demographics"]["gender"] == [{"gender": "f", "users": 1}, {"gender": "m", "users": 1}]
    assert statistics["embeddings"]["num_embeddings"] == 2


def test_archive_members_may_not_leave_the_package_folder(pb, tmp_path, monkeypatch, spark):
    prepare(pb, tmp_path, 5)
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:gz") as archive:
        member = tarfile.TarInfo("../escaped.py")
        member.size = 1
        archive.addfile(member, io.BytesIO(b"\n"))
    (tmp_path / "input" / "vx_media_dcr.tar.gz").write_bytes(data.getvalue())
    monkeypatch.setenv("TZR_TEST_ROOT", str(tmp_path))
    with pytest.raises(tarfile.OutsideDestinationError):
        runpy.run_path(str(tmp_path / "input" / "publisher_data_statistics.py"), run_name="__main__")
    assert not (tmp_path / "tmp" / "escaped.py").exists()
