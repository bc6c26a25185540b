"""The statistics scripts of data labs v0 to v2, taken from compiled labs and
run as their container runs them, over small generated CSV datasets laid out
as the validation writes them (a folder per dataset holding dataset.csv):
the counts, the considered users, the limit checks and their messages, and
the distributions."""

import json
import runpy
import sys
import types

import pandas as pd
import pytest

from lab_documents import compile_lab, dataset, elements, image, lab, record, static_content

# u1 has two matching ids; u4 and u9 list no segment.
MATCHING = [("u1", "m1"), ("u1", "m1b"), ("u2", "m2"), ("u3", "m3"), ("u4", "m4"), ("u9", "m9")]
# Ten distinct segments; users with one and with three rows, none with two;
# u5, u7 and u8 are not in the matching dataset.
SEGMENTS = [("u1", "s0"), ("u1", "s1"), ("u1", "s2"), ("u2", "s3"), ("u3", "s4"), ("u3", "s5"),
            ("u3", "s6"), ("u5", "s7"), ("u7", "s8"), ("u8", "s9")]
# u2's age is missing; u4 lists no segment.
DEMOGRAPHICS = [("u1", "18-24", "f"), ("u2", "", "m"), ("u5", "25-34", "f"), ("u4", "18-24", "m")]


def embeddings(users, dimensions):
    return [(u, "scope", *[str(0.5 + i) for i in range(dimensions)]) for u in users]


def script_of(pb, version):
    room = compile_lab(pb, lab({f"v{version}": record()}))
    return static_content(pb, elements(room)["publisher_data_statistics_script"])


def write_table(folder, rows):
    folder.mkdir(parents=True)
    (folder / "dataset.csv").write_text("".join(",".join(row) + "\n" for row in rows))
    return str(folder)


def run(pb, tmp_path, monkeypatch, version, tables):
    """Runs the version's script over `tables` (config key to rows) and
    returns the result it wrote."""
    script = tmp_path / "publisher_data_statistics.py"
    script.write_bytes(script_of(pb, version))
    config = {key: {"path": write_table(tmp_path / "input" / key, rows)} for key, rows in tables.items()}
    (tmp_path / "datalab_config.json").write_text(json.dumps(config))
    result = tmp_path / "statistics.json"
    monkeypatch.setenv("PDS_CONFIG_PATH", str(tmp_path / "datalab_config.json"))
    monkeypatch.setenv("PDS_RESULT_PATH", str(result))
    runpy.run_path(str(script), run_name="__main__")
    return json.loads(result.read_text())


@pytest.fixture(autouse=True)
def without_platform_reader(monkeypatch):
    # Outside the enclave the platform's package is missing: the scripts read CSV.
    monkeypatch.setitem(sys.modules, "quillmoor_util", None)


SEGMENTS_AND_DEMOGRAPHICS = {"dataset_users": MATCHING, "dataset_segments": SEGMENTS,
                             "dataset_demographics": DEMOGRAPHICS}


@pytest.mark.parametrize("version,matchable", [
    # v0 divides by the distinct matching users (u1, u2, u3), v1 and v2 by the
    # matching rows (u1 twice).
    (0, {"0": 0.0, "1": 0.3333, "2": 0.0, "3": 0.6667}),
    (1, {"0": 0.25, "1": 0.25, "2": 0.0, "3": 0.5}),
    (2, {"0": 0.25, "1": 0.25, "2": 0.0, "3": 0.5}),
])
def test_counts_and_distributions(pb, tmp_path, monkeypatch, version, matchable):
    result = run(pb, tmp_path, monkeypatch, version, SEGMENTS_AND_DEMOGRAPHICS)
    assert list(result) == ["errors", "original_number_of_unique_users", "filtered_number_of_unique_users",
                            "segments_per_user_distributions", "share_of_users_per_segment_distribution",
                            "demographics_distributions"]
    assert result["errors"] == []
    order = ["segments", "matching"] if version < 2 else ["matching", "segments"]
    original = {"segments": 6, "matching": 5, "demographics": 4}
    # The considered users are those with segments: u4 and u9 are dropped.
    filtered = {"segments": 6, "matching": 3, "demographics": 3}
    assert result["original_number_of_unique_users"] == {
        **{t: original[t] for t in order + ["demographics"]}, "all": 8}
    assert result["filtered_number_of_unique_users"] == {
        **{t: filtered[t] for t in order + ["demographics"]}, "all": 6}
    # Six considered users: four with one segment row, two with three, none
    # with two.
    assert result["segments_per_user_distributions"] == {
        k: [{"0": 0.0, "1": 0.6667, "2": 0.0, "3": 0.3333}[k], v] for k, v in matchable.items()}
    assert result["share_of_users_per_segment_distribution"] == {f"s{i}": 0.1667 for i in range(10)}
    # Missing values are "n/a" among the considered users; the matchable side
    # takes them as read, so their pairs get 0.0 there.
    assert result["demographics_distributions"] == {
        "18-24||f": [0.1667, 0.3333], "n/a||m": [0.1667, 0.0], "25-34||f": [0.1667, 0.0],
        "n/a||n/a": [0.5, 0.3333]}


def test_v2_without_segments_considers_every_matching_user(pb, tmp_path, monkeypatch):
    result = run(pb, tmp_path, monkeypatch, 2,
                 {"dataset_users": MATCHING, "dataset_demographics": DEMOGRAPHICS})
    assert result["errors"] == []
    assert result["original_number_of_unique_users"] == {"matching": 5, "demographics": 4, "all": 6}
    assert result["filtered_number_of_unique_users"] == {"matching": 5, "demographics": 3, "all": 5}
    assert result["segments_per_user_distributions"] is None
    assert result["share_of_users_per_segment_distribution"] is None
    assert result["demographics_distributions"] == {
        "18-24||f": [0.2, 0.2], "n/a||m": [0.2, 0.0], "18-24||m": [0.2, 0.2], "n/a||n/a": [0.4, 0.4]}


@pytest.mark.parametrize("version", [0, 2])
def test_embeddings_decide_the_considered_users(pb, tmp_path, monkeypatch, version):
    # u1 and u4 have embeddings (ten dimensions): everyone else is dropped.
    tables = dict(SEGMENTS_AND_DEMOGRAPHICS, dataset_embeddings=embeddings(["u1", "u4"], 10))
    result = run(pb, tmp_path, monkeypatch, version, tables)
    assert result["filtered_number_of_unique_users"]["all"] == 2
    assert result["filtered_number_of_unique_users"]["embeddings"] == 2
    assert result["filtered_number_of_unique_users"]["segments"] == 1
    # Three segments remain: too few.
    assert result["errors"] == ["ERROR: At least 10 distinct segments are required, found 3."]
    assert result["segments_per_user_distributions"] is None
    assert result["demographics_distributions"] is None


def many(prefix, count):
    return [f"{prefix}{i}" for i in range(count)]


LIMITS = [
    ({"dataset_segments": SEGMENTS[:9]}, ["ERROR: At least 10 distinct segments are required, found 9."]),
    ({"dataset_segments": [("u1", s) for s in many("s", 2001)]},
     ["ERROR: At most 2000 distinct segments are supported, found 2001."]),
    ({"dataset_demographics": [(u, a, "f") for u, a in zip(many("u", 21), many("a", 21))]},
     ["ERROR: At most 20 distinct age values are supported, found 21."]),
    ({"dataset_demographics": [(u, "18-24", g) for u, g in zip(many("u", 6), many("g", 6))]},
     ["ERROR: At most 5 distinct gender values are supported, found 6."]),
    ({"dataset_embeddings": embeddings(many("u", 12), 9)},
     ["ERROR: At least 10 distinct embeddings are required, found 9."]),
    ({"dataset_segments": [(u, s) for u in many("u", 3) for s in many("s", 12)],
      "dataset_embeddings": embeddings(many("u", 3), 201)},
     ["ERROR: At most 200 distinct embeddings are supported, found 201."]),
]


@pytest.mark.parametrize("tables,errors", LIMITS)
def test_limit_checks(pb, tmp_path, monkeypatch, tables, errors):
    documents = {"dataset_users": [(u, "m" + u) for u in many("u", 30)],
                 "dataset_segments": [(u, s) for u in many("u", 30) for s in many("s", 10)]}
    documents.update(tables)
    result = run(pb, tmp_path, monkeypatch, 1, documents)
    assert result["errors"] == errors
    assert (result["segments_per_user_distributions"], result["share_of_users_per_segment_distribution"],
            result["demographics_distributions"]) == (None, None, None)
    assert result["original_number_of_unique_users"]["matching"] == 30


def test_platform_reader_comes_first(pb, tmp_path, monkeypatch):
    read = []

    def read_tabular_data(path):
        read.append(path)
        # The reader names the columns its own way; the script names them by position.
        return pd.read_csv(path + "/dataset.csv", header=None, dtype=str,
                           keep_default_na=False).add_prefix("c")

    monkeypatch.setitem(sys.modules, "quillmoor_util",
                        types.SimpleNamespace(read_tabular_data=read_tabular_data))
    result = run(pb, tmp_path, monkeypatch, 0, SEGMENTS_AND_DEMOGRAPHICS)
    assert [p.rsplit("/", 1)[1] for p in read] == ["dataset_segments",
                                                   "dataset_users", "dataset_demographics"]
    # An empty age is read as an empty text and shown as "n/a" too.
    assert result["demographics_distributions"]["n/a||m"][0] == 0.1667
    assert result["filtered_number_of_unique_users"] == {"segments": 6, "matching": 3, "demographics": 3,
                                                        "all": 6}


def test_missing_configuration(pb, tmp_path, monkeypatch):
    script = tmp_path / "script.py"
    script.write_bytes(script_of(pb, 2))
    monkeypatch.setenv("PDS_CONFIG_PATH", str(tmp_path / "nowhere.json"))
    monkeypatch.setenv("PDS_RESULT_PATH", str(tmp_path / "statistics.json"))
    with pytest.raises(FileNotFoundError, match="^No data lab config provided$"):
        runpy.run_path(str(script), run_name="__main__")
    assert not (tmp_path / "statistics.json").exists()


def test_v0_needs_its_segments(pb, tmp_path, monkeypatch):
    with pytest.raises(KeyError):
        run(pb, tmp_path, monkeypatch, 0, {"dataset_users": MATCHING})


def test_empty_datasets_do_not_crash(pb, tmp_path, monkeypatch):
    result = run(pb, tmp_path, monkeypatch, 2, {"dataset_users": [], "dataset_demographics": []})
    assert result["original_number_of_unique_users"] == {"matching": 0, "demographics": 0, "all": 0}
    assert result["demographics_distributions"] == {"n/a||n/a": [1.0, 1.0]}


def test_compiled_labs_name_what_the_scripts_read(pb):
    room = compile_lab(pb, lab({"v2": record()}, optional=[dataset("SEGMENTS_DATA")]))
    config = json.loads(static_content(pb, elements(room)["data_lab_config"]))
    statistics = image(pb, elements(room)["publisher_data_statistics"])
    mounted = {mount.path: mount.dependency for mount in statistics.mount_points}
    # Each configured folder is the mount of that dataset's validation output.
    for key, value in config.items():
        assert mounted[value["path"][len("/input/"):]] == key + "_validation"
