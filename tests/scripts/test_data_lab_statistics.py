"""The data lab's statistics script, run as its container runs it (the
script at /input/publisher_data_statistics.py, the packed package, the lab's
configuration and the validated Parquet datasets under /input) over small
generated datasets: the counts and distributions it writes, and its safe
errors."""

import json

import pandas as pd
import pytest

from media_fixtures import _forget_package, _load_packer, needs_spark, run_in_process
from script_helpers import ASSETS, DOUBLES, load_module

pytestmark = needs_spark

SCRIPT = ASSETS / "data_lab" / "publisher_data_statistics.py"
GENERATOR = ASSETS / "data_lab" / "generate.py"
MANIFEST = ASSETS / "data_lab" / "vx_media_dcr.txt"

# Users u0..u5; u0 holds two matching ids.
MATCHING = [("u0", "m0"), ("u0", "m99"), ("u1", "m1"), ("u2", "m2"), ("u3", "m3"), ("u4", "m4"),
            ("u5", "m5")]
# u0 lists "sports" twice; u7 is no user of the matching dataset.
SEGMENTS = [("u0", "sports"), ("u0", "sports"), ("u0", "music"), ("u1", "sports"), ("u2", "music"),
            ("u7", "sports")]
DEMOGRAPHICS = [("u0", "18-24", "f"), ("u1", None, "m"), ("u2", "18-24", None), ("u9", "25-34", "f")]
EMBEDDINGS = [("u0", None, 0.1, 0.2), ("u1", "news", 0.3, 0.4), ("u1", "video", 0.5, 0.6)]

COLUMNS = {"matching": ["user_id", "matching_id"], "segments": ["user_id", "segment"],
           "demographics": ["user_id", "age", "gender"], "embeddings": ["user_id", "scope", "e0", "e1"]}
ROWS = {"matching": MATCHING, "segments": SEGMENTS, "demographics": DEMOGRAPHICS, "embeddings": EMBEDDINGS}
CONFIG_KEYS = {"matching": "dataset_users", "segments": "dataset_segments",
               "demographics": "dataset_demographics", "embeddings": "dataset_embeddings"}


def shipped_script():
    """The script that labs of v5 on ship: the source in its frame, as the
    build writes it."""
    generator = load_module("data_lab_generate", GENERATOR)
    return generator.render(SCRIPT.read_text(encoding="utf-8"), 5, str(SCRIPT))


def prepare(root, datasets):
    for sub in ("input", "output", "scratch", "tmp"):
        (root / sub).mkdir(parents=True)
    (root / "input" / "vx_media_dcr.tar.gz").write_bytes(_load_packer().pack(MANIFEST))
    (root / "input" / "publisher_data_statistics.py").write_text(shipped_script(), encoding="utf-8")
    config = {key: None for key in CONFIG_KEYS.values()}
    for name in datasets:
        folder = root / "input" / name
        folder.mkdir()
        pd.DataFrame(ROWS[name], columns=COLUMNS[name]).to_parquet(folder / "dataset.parquet")
        # The enclave's paths are /input/<name>/dataset.parquet; here under the root.
        config[CONFIG_KEYS[name]] = {"path": str(folder / "dataset.parquet")}
    (root / "input" / "datalab_config.json").write_text(json.dumps(config))


def run(root, monkeypatch, env=None):
    monkeypatch.setenv("QUILLMOOR_SPARK_CALL_LOG", str(root / "spark_calls.jsonl"))
    return run_in_process(root / "input" / "publisher_data_statistics.py", root, monkeypatch, env)


def test_statistics_of_every_dataset(tmp_path, monkeypatch, spark):
    prepare(tmp_path, ["matching", "segments", "demographics", "embeddings"])
    assert run(tmp_path, monkeypatch) == 0
    statistics = json.loads((tmp_path / "output" / "statistics.json").read_text())
    assert statistics == {
        "users": {"num_rows": 7, "num_users": 6, "num_matching_ids": 7,
                  "matching_ids_per_user": [{"matching_ids": 1, "users": 5},
                                            {"matching_ids": 2, "users": 1}]},
        # A user listing a segment twice counts once.
        "segments": {"num_rows": 6, "num_users": 4, "num_users_in_matching": 3,
                     "segments": [{"segment": "sports", "users": 3}, {"segment": "music", "users": 2}],
                     "segments_per_user": [{"segments": 1, "users": 3}, {"segments": 2, "users": 1}]},
        # Missing values are counted, under "N/A".
        "demographics": {"num_rows": 4, "num_users": 4, "num_users_in_matching": 3,
                         "age": [{"age": "18-24", "users": 2}, {"age": "25-34", "users": 1},
                                 {"age": "N/A", "users": 1}],
                         "gender": [{"gender": "f", "users": 2}, {"gender": "N/A", "users": 1},
                                    {"gender": "m", "users": 1}]},
        "embeddings": {"num_rows": 3, "num_users": 2, "num_users_in_matching": 2, "num_embeddings": 2},
    }
    # The session: scratch space, application name, and the inputs the
    # Spark settings are sized for (users, then embeddings, demographics, segments).
    calls = [json.loads(line) for line in (tmp_path / "spark_calls.jsonl").read_text().splitlines()]
    assert [(c["scratch_dir"], c["name"]) for c in calls] == [(str(tmp_path / "scratch"), "DataLab")]
    assert (tmp_path / "output" / "timer_report.csv").exists()
    assert (tmp_path / "tmp" / "vx-media-dcr" / "vx_media_dcr" / "data_lab" / "__init__.py").exists()


def test_only_the_users_dataset(tmp_path, monkeypatch, spark):
    prepare(tmp_path, ["matching"])
    result = tmp_path / "elsewhere.json"
    assert run(tmp_path, monkeypatch, env={"PDS_RESULT_PATH": str(result)}) == 0
    statistics = json.loads(result.read_text())
    assert (statistics["segments"], statistics["demographics"],
            statistics["embeddings"]) == (None, None, None)
    assert statistics["users"]["num_users"] == 6
    assert not (tmp_path / "output" / "statistics.json").exists()


def test_configuration_from_another_path(tmp_path, monkeypatch, spark):
    prepare(tmp_path, ["matching", "segments"])
    moved = tmp_path / "config.json"
    (tmp_path / "input" / "datalab_config.json").rename(moved)
    assert run(tmp_path, monkeypatch, env={"PDS_CONFIG_PATH": str(moved)}) == 0
    statistics = json.loads((tmp_path / "output" / "statistics.json").read_text())
    assert statistics["segments"]["num_users"] == 4


@pytest.mark.parametrize("config,message", [
    (None, "Cannot load config from path"),
    ("[1]", "The data lab configuration must be a JSON object"),
    ('{"dataset_users": null}', "The data lab configuration names no users dataset"),
    ('{"dataset_users": {"path": 5}}',
     "The configuration value 'dataset_users' must be null or hold a 'path'"),
    ('{"dataset_users": {"path": "/nowhere/dataset.parquet"}}', "The users dataset could not be read"),
])
def test_safe_errors(tmp_path, monkeypatch, capfd, spark, config, message):
    prepare(tmp_path, [])
    path = tmp_path / "input" / "datalab_config.json"
    if config is None:
        path.unlink()
    else:
        path.write_text(config)
    capfd.readouterr()
    assert run(tmp_path, monkeypatch) == 1
    err = capfd.readouterr().err
    assert "SafeError: " + message in err
    assert not (tmp_path / "output" / "statistics.json").exists()


def test_configuration_names_the_inputs_users_first(tmp_path, monkeypatch):
    monkeypatch.syspath_prepend(str(DOUBLES))
    monkeypatch.syspath_prepend(str(ASSETS / "media"))
    _forget_package()
    try:
        from vx_media_dcr import data_lab

        path = tmp_path / "datalab_config.json"
        path.write_text(json.dumps({"dataset_users": {"path": "/u"}, "dataset_segments": {"path": "/s"},
                                    "dataset_demographics": None, "dataset_embeddings": {"path": "/e"},
                                    "other": 1}))
        config = data_lab.Config.load(str(path))
        assert config.input_paths() == ["/u", "/e", "/s"]
        assert config.dataset_demographics is None
    finally:
        _forget_package()
