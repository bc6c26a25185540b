"""Media insights rooms of compute versions v0 to v3 on the SQLite engine:
each run script runs as its container runs it (its mounts under /input, the
packed package of its version, the room's configuration) over a generated
room, and what it writes is checked against numbers computed here with
pandas from the generated rows.

The room: publisher users u0000..u1199; user i < 1000 holds the matching id
m<i> (users from 1000 on are not matchable). Segments: "sports" for even
users, "music" for odd ones, and "gadgets" for the users below 400.
Demographics: age "18-24" when i % 3 == 0, "25-34" when i % 3 == 1, unknown
otherwise; gender "f" below 600, "m" from 600 on. Advertiser: "shoppers" =
m0000..m0299 (all of them "gadgets" users) plus 5 exact duplicates and 20
ids unknown to the publisher; "cats@@20" = m0500..m0679 (an overlap of 180,
reach 20); "dogs" = m0700..m0799 (100, below the statistics threshold).
Users u0300..u0399 are thus the publisher users most like the "shoppers"
seed without being in it."""

import csv
import json
import shutil
import sqlite3
import sys

import numpy as np
import pandas as pd
import pytest

from media_fixtures import _forget_package, _load_packer, user, write_csv
from script_helpers import ASSETS, DOUBLES, logged_numbers, noised_by_hash, read_json
from script_rooms import ConfiguredRoom, NoStreams

RESULT_HASH = "7a11c0de" * 8
NUM_USERS = 1200
NUM_MATCHABLE = 1000
SHOPPERS = range(300)
CATS = range(500, 680)
DOGS = range(700, 800)
LOOKALIKES = {user(i) for i in range(300, 400)}
MANIFESTS = {"v0": "vx_media_dcr_media_insights_v0_to_v2.txt",
             "v1": "vx_media_dcr_media_insights_v0_to_v2.txt",
             "v2": "vx_media_dcr_media_insights_v0_to_v2.txt",
             "v3": "vx_media_dcr_media_insights_v3.txt"}
EVALUATION = {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["ROC_CURVE", "JACCARD"]}


def configuration(version, **flags):
    """"lm_dcr_config.json" as each version's compiler writes it: v0 has five
    keys, v1 and v2 add the hiding of absolute values, v3 exclusion
    targeting."""
    config = {"modelEvaluation": EVALUATION, "enableDebugMode": False,
              "enableRetargeting": True, "enableInsights": True, "enableLookalike": True}
    if version != "v0":
        config["hideAbsoluteValuesFromInsights"] = False
    if version == "v3":
        config["enableExclusionTargeting"] = True
    config.update(flags)
    return config


def _embedded_scripts():
    """The run scripts assets/embedded.txt embeds, by computation name and
    folder."""
    scripts = {}
    for line in (ASSETS / "embedded.txt").read_text().splitlines():
        if line.startswith("media_insights/"):
            key = line.split()[0]
            _, folder, name = key.split("/")
            scripts[(folder, name[:-3])] = ASSETS / key
    return scripts


# Where each version takes a computation's run script from, first folder
# first (the v5 views of the activation list serve the older versions too).
FOLDERS = {"v0": ("v0_to_v2", "v0_to_v3", "v5"), "v1": ("v0_to_v2", "v0_to_v3", "v5"),
           "v2": ("v0_to_v2", "v0_to_v3", "v5"), "v3": ("v3", "v0_to_v3", "v5")}


def run_script(version, name):
    return next(path for folder in FOLDERS[version]
                if (path := EMBEDDED.get((folder, name))) is not None)


EMBEDDED = _embedded_scripts()
_archives = {}


def archive(version):
    manifest = MANIFESTS[version]
    if manifest not in _archives:
        _archives[manifest] = _load_packer().pack(ASSETS / "media" / manifest)
    return _archives[manifest]


# The generated room ---------------------------------------------------------------


def matching_rows():
    return [(user(i), f"m{i:04d}") for i in range(NUM_MATCHABLE)]


def segment_rows():
    rows = []
    for i in range(NUM_USERS):
        rows.append((user(i), "sports" if i % 2 == 0 else "music"))
        if i < 400:
            rows.append((user(i), "gadgets"))
    return rows


def demographic_rows():
    ages = {0: "18-24", 1: "25-34", 2: ""}
    return [(user(i), ages[i % 3], "f" if i < 600 else "m") for i in range(NUM_USERS)]


def audience_rows():
    shoppers = ([(f"m{i:04d}", "shoppers") for i in SHOPPERS]
                + [(f"m{i:04d}", "shoppers") for i in range(5)]
                + [(f"x{i:03d}", "shoppers") for i in range(20)])
    return (shoppers + [(f"m{i:04d}", "cats@@20") for i in CATS]
            + [(f"m{i:04d}", "dogs") for i in DOGS])


def frames():
    """The generated datasets as pandas frames, for the expected numbers."""
    return {
        "matching": pd.DataFrame(matching_rows(), columns=["user_id", "matching_id"]),
        "segments": pd.DataFrame(segment_rows(), columns=["user_id", "segment"]),
        "audiences": pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]),
    }


def matched_pairs():
    """(user, audience type) pairs sharing a matching id, computed here."""
    f = frames()
    audiences = f["audiences"].drop_duplicates()
    return f["matching"].merge(audiences, on="matching_id")[["user_id", "audience_type"]] \
        .drop_duplicates()


def noised(values):
    """The noise the room's result hash draws, as the privacy rules state it."""
    return noised_by_hash(RESULT_HASH, values)


def csv_file(rows):
    return lambda path: write_csv(path, rows)


def json_file(value):
    return lambda path: path.write_text(json.dumps(value))


# Running the room -------------------------------------------------------------------


class Room(ConfiguredRoom):
    """The nodes of one media insights room of `version`."""

    def __init__(self, base, monkeypatch, capfd, version):
        super().__init__(base, monkeypatch, capfd, version, configuration(version), RESULT_HASH)

    def archive(self):
        return archive(self.version)

    def script(self, name):
        return run_script(self.version, name)


ACTIVATION = {
    "advertiser_manifest_hash": "ab" * 32,
    "activated_audiences": [
        {"audience_type": "shoppers", "activation_type": "lookalike", "reach": 10,
         "exclude_seed_audience": True, "is_published": True},
        {"audience_type": "shoppers", "activation_type": "lookalike", "reach": 30,
         "exclude_seed_audience": False, "is_published": False},
        # A second entry of a pair already handled writes no second list.
        {"audience_type": "shoppers", "activation_type": "lookalike", "reach": 10,
         "exclude_seed_audience": True},
        {"audience_type": "shoppers", "activation_type": "retarget", "is_published": True},
        {"audience_type": "cats@@20", "activation_type": "retarget", "is_published": False},
    ],
}
EXCLUSION = {"audience_type": "shoppers", "activation_type": "exclusion_targeting",
             "is_published": True}


def build(room):
    room.run("ingest_audiences", files={"audiences/dataset.csv": csv_file(audience_rows())})
    room.run("ingest_matching", mounts=["ingest_audiences"],
             files={"matching": csv_file(matching_rows())})
    room.run("ingest_segments", files={"segments": csv_file(segment_rows())})
    room.run("ingest_demographics", files={"demographics": csv_file(demographic_rows())})
    room.run("ingest_embeddings")
    room.run("compute_relevant_users", mounts=["ingest_embeddings", "ingest_segments"])
    room.run("overlap_basic", mounts=["ingest_matching", "ingest_audiences"])
    room.run("compute_overlap_statistics", mounts=["overlap_basic"])
    room.run("prepare_training_data",
             mounts=["ingest_demographics", "ingest_segments", "ingest_embeddings",
                     "compute_relevant_users", "ingest_matching", "overlap_basic"])
    room.run("score_users", mounts=["prepare_training_data"])
    if room.version == "v3":
        room.run("score_users_for_model_evaluation", mounts=["prepare_training_data"])
    room.run("compute_insights",
             mounts=["compute_relevant_users", "overlap_basic", "ingest_audiences",
                     "ingest_matching", "ingest_demographics", "ingest_segments"])
    activation = dict(ACTIVATION)
    if room.version == "v3":
        activation["activated_audiences"] = ACTIVATION["activated_audiences"] + [EXCLUSION]
    room.run("persist_lookalike_audience_users", mounts=["score_users"],
             files={"activated_audiences.json": json_file(activation)})
    room.run("compute_available_audiences", mounts=["overlap_basic", "score_users",
                                                    "ingest_matching"])
    room.activation = activation


@pytest.fixture(scope="module", params=["v0", "v1", "v2", "v3"])
def built(request, tmp_path_factory):
    with pytest.MonkeyPatch.context() as patch:
        room = Room(tmp_path_factory.mktemp(f"mi_{request.param}"), patch, NoStreams(),
                    request.param)
        build(room)
        yield room


@pytest.fixture
def room(built, tmp_path, monkeypatch, capfd):
    fresh = Room(tmp_path, monkeypatch, capfd, built.version)
    fresh.outputs = dict(built.outputs)
    fresh.activation = built.activation
    return fresh


def query(path, statement):
    with sqlite3.connect(path) as db:
        return db.execute(statement).fetchall()


# Ingestion, population, overlap -------------------------------------------------------


def test_ingestion_codes_values_and_reports_the_advertiser_rows(built):
    audiences = built.outputs["ingest_audiences"] / "audiences.db"
    kept = len(frames()["audiences"].drop_duplicates())
    assert read_json(built.outputs["ingest_audiences"] / "report.json") == {
        "audiences": {"num_ingested_rows": kept,
                      "num_deduplicated_rows": len(audience_rows()) - kept}}
    # The two databases give a matching id the same code.
    shared = query(built.outputs["ingest_matching"] / "matching.db",
                   "SELECT COUNT(*) FROM matching_ids")[0][0]
    assert shared == len(set(frames()["audiences"]["matching_id"])
                         | set(frames()["matching"]["matching_id"]))
    with sqlite3.connect(built.outputs["ingest_matching"] / "matching.db") as db:
        db.execute("ATTACH DATABASE ? AS a", (str(audiences),))
        mismatched = db.execute("SELECT COUNT(*) FROM matching_ids m JOIN a.matching_ids n "
                                "ON n.matching_id = m.matching_id WHERE n.code <> m.code")
        assert mismatched.fetchone()[0] == 0
    assert not (built.outputs["ingest_embeddings"] / "embeddings.db").exists()
    relevant = query(built.outputs["compute_relevant_users"] / "relevant_users.db",
                     "SELECT COUNT(*) FROM relevant_publisher_user_ids")[0][0]
    assert relevant == frames()["segments"]["user_id"].nunique()


def test_overlap_statistics_are_the_noised_thresholded_overlap(built):
    pairs = matched_pairs()
    advertiser = frames()["audiences"].drop_duplicates().groupby("audience_type").size()
    overlap = pairs.groupby("audience_type").size()
    types = sorted(advertiser.index)
    draws = noised([v for t in types for v in (advertiser[t], overlap.get(t, 0))])
    expected = []
    for i, audience_type in enumerate(types):
        advertiser_size, overlap_size = draws[2 * i], draws[2 * i + 1]
        if overlap_size < 150:
            overlap_size = 0
        expected.append({"audience_type": audience_type, "advertiser_size": advertiser_size,
                         "overlap_size": min(overlap_size, advertiser_size)})
    published = read_json(built.outputs["overlap_basic"] / "overlap.json")
    assert published == {"overlap_statistics": expected}
    # "dogs" (100 matched users) is below the threshold whatever the noise.
    assert expected[1]["audience_type"] == "dogs" and expected[1]["overlap_size"] == 0
    assert (built.outputs["compute_overlap_statistics"] / "overlap.json").read_bytes() == \
        (built.outputs["overlap_basic"] / "overlap.json").read_bytes()
    matched = query(built.outputs["overlap_basic"] / "overlap.db",
                    "SELECT user_id, t.audience_type FROM matched m "
                    "JOIN audience_type_map t ON t.code = m.audience_type")
    assert sorted(matched) == sorted(map(tuple, pairs.to_numpy().tolist()))


def test_hidden_absolute_values_leave_only_the_audience_types(room):
    if room.version == "v0":
        pytest.skip("v0 rooms have no such setting")
    room.config = configuration(room.version, hideAbsoluteValuesFromInsights=True)
    out = room.run("overlap_basic", mounts=["ingest_matching", "ingest_audiences"],
                   node="overlap_hidden")
    assert read_json(out / "overlap.json") == {"overlap_statistics": [
        {"audience_type": t} for t in ("cats@@20", "dogs", "shoppers")]}
    out = room.run("compute_insights",
                   mounts=["compute_relevant_users", "overlap_basic", "ingest_audiences",
                           "ingest_matching", "ingest_demographics", "ingest_segments"],
                   node="insights_hidden")
    insights = read_json(out / "segments.json")
    assert "total_publisher" not in insights
    for audience in insights["audiences"]:
        for aggregation in audience["aggregations"]:
            assert "count_users_overlap" not in aggregation["columns"]
            assert "addressable_audience_size" not in aggregation["columns"]


# Insights --------------------------------------------------------------------------------


def expected_interest_rows(audience_type):
    """The [interest] rows of an audience without noise: per segment the
    distinct users, the matched users among them, and the shares."""
    segments = frames()["segments"]
    population = segments["user_id"].nunique()
    members = set(matched_pairs().query("audience_type == @audience_type")["user_id"])
    rows = []
    for segment, users in segments.groupby("segment")["user_id"]:
        users = set(users)
        overlap = len(users & members)
        if overlap < 100 or len(members) < 150:
            continue
        share_in_overlap = overlap / len(members)
        share_in_addressable = len(users) / population
        rows.append([segment, round(share_in_overlap / share_in_addressable, 3),
                     round(share_in_overlap, 3), round(share_in_addressable, 3), len(users),
                     overlap])
    return sorted(rows)


def test_insights_without_noise_are_the_counts_computed_here(built, tmp_path, import_entry):
    vx = import_entry(built.version, "media_insights_sqlite")
    out = tmp_path / "out"
    out.mkdir()
    outputs = built.outputs
    vx.compute_data_insights(vx.NodePaths(output_dir=str(out)), vx.InsightsInputs(
        db_path=str(out / "db.db"),
        overlap_path=str(outputs["overlap_basic"] / "overlap.db"),
        audiences_path=str(outputs["ingest_audiences"] / "audiences.db"),
        matching_path=str(outputs["ingest_matching"] / "matching.db"),
        segments_path=str(outputs["ingest_segments"] / "segments.db"),
        relevant_users_path=str(outputs["compute_relevant_users"] / "relevant_users.db"),
        demographics_path=str(outputs["ingest_demographics"] / "demographics.db"),
        add_noise=False))
    insights = read_json(out / "segments.json")
    assert insights["total_publisher"] == NUM_USERS
    by_type = {a["audience_type"]: a for a in insights["audiences"]}
    assert list(by_type) == ["cats", "dogs", "shoppers"]
    assert by_type["cats"]["reach"] == 20.0 and "reach" not in by_type["shoppers"]
    shoppers = by_type["shoppers"]["aggregations"]
    assert [a["aggregation"][0]["column"] for a in shoppers[:3]] == ["interest", "age", "gender"]
    assert shoppers[0]["rows"] == expected_interest_rows("shoppers")
    assert shoppers[0]["aggregation"][0]["possible_values"] == ["N/A", "gadgets", "music",
                                                               "sports"]
    # "dogs" has fewer than 150 matched users: none of its rows is shown.
    assert all(not a["rows"] for a in by_type["dogs"]["aggregations"])
    # "cats" overlaps no segment by 100 users or more.
    assert by_type["cats"]["aggregations"][0]["rows"] == expected_interest_rows("cats@@20") == []


def test_noisy_insights_stay_near_the_exact_counts(built):
    insights = read_json(built.outputs["compute_insights"] / "segments.json")
    assert abs(insights["total_publisher"] - NUM_USERS) <= 60
    shoppers = next(a for a in insights["audiences"] if a["audience_type"] == "shoppers")
    exact = {r[0]: r for r in expected_interest_rows("shoppers")}
    rows = shoppers["aggregations"][0]["rows"]
    assert [r[0] for r in rows] == sorted(exact)
    for row in rows:
        assert abs(row[4] - exact[row[0]][4]) <= 60 and abs(row[5] - exact[row[0]][5]) <= 60
        assert row[5] >= 100
    assert not (built.outputs["compute_insights"] / "db.db").exists()


def test_insights_need_segments(room):
    stderr = room.fails("compute_insights", mounts=["compute_relevant_users", "overlap_basic"])
    assert "Computation of data insights requires segments information" in stderr


@pytest.mark.parametrize("name, mounts, files, message", [
    # Without the overlap (and the matching data) each fails once its
    # working database "db.db" is open.
    ("compute_insights", ["compute_relevant_users", "ingest_segments", "ingest_audiences"], {},
     None),
    ("prepare_training_data", ["ingest_segments", "compute_relevant_users", "ingest_matching"],
     {}, None),
    # Each of these fails once its output database is open.
    ("compute_relevant_users", [], {},
     "Computing the population of publisher users requires either segments or embeddings "
     "information"),
    ("overlap_basic", ["ingest_matching"], {}, None),
    ("ingest_matching", [], {"matching": csv_file(matching_rows())}, None),
])
def test_a_failing_node_leaves_only_its_timer_report(room, name, mounts, files, message):
    stderr = room.fails(name, mounts=mounts, files=files)
    if message is not None:
        assert f"SafeError: {message}\n" in stderr
    written = sorted(p.name for p in (room.base / (name + "_failing") / "output").iterdir())
    assert written in ([], ["timer_report.csv"])


def test_no_population_without_segments_or_embeddings(room):
    stderr = room.fails("compute_relevant_users")
    assert ("Computing the population of publisher users requires either segments or "
            "embeddings information") in stderr


def test_a_malformed_file_is_refused_naming_file_row_and_problem(room):
    rows = segment_rows()[:10] + [("u9999", "music", "extra")]
    stderr = room.fails("ingest_segments", files={"segments": csv_file(rows)})
    assert "Row 11 of the segments file has 3 values, expected 2" in stderr
    assert "u9999" not in stderr


# Scoring and activation ------------------------------------------------------------------


@pytest.fixture
def import_entry(tmp_path, monkeypatch):
    """Imports an entry module of a version's packed package afresh; the
    package is forgotten after the test."""
    import io
    import tarfile

    def load(version, module):
        folder = tmp_path / "unpacked"
        with tarfile.open(fileobj=io.BytesIO(archive(version))) as packed:
            packed.extractall(folder)
        _forget_package()
        monkeypatch.syspath_prepend(str(folder))
        if str(DOUBLES) not in sys.path:
            monkeypatch.syspath_prepend(str(DOUBLES))
        return __import__(f"vx_media_dcr.{module}", fromlist=["_"])

    yield load
    _forget_package()


def scored_results(built, node="score_users"):
    scored = read_json(built.outputs[node] / "scored_users.json")["scored_users"]
    if built.version == "v3":
        assert [m["model_name"] for m in scored] == ["XGB"] if node == "score_users" else True
        return scored[0]["results"]
    return scored


def test_scopes_description_keys_in_the_order_of_the_version(built):
    """Rooms before version 3 write the users' total first; v3 the scopes."""
    path = built.outputs["prepare_training_data"] / "scopes.json"
    keys = ["scopes", "total_num_users_across_scopes", "audience_type_columns"]
    if built.version != "v3":
        keys = ["total_num_users_across_scopes", "scopes", "audience_type_columns"]
    assert list(read_json(path)) == keys
    assert read_json(path)["total_num_users_across_scopes"] == NUM_USERS


def test_scoring_keeps_the_best_users_and_finds_the_lookalikes(built):
    results = {r["audience_type"]: r for r in scored_results(built)}
    # "dogs" has too few seed users to train a model: no entry.
    assert sorted(results) == ["cats@@20", "shoppers"]
    shoppers = results["shoppers"]
    path = built.outputs["score_users"] / shoppers["path"]
    kept = pd.read_csv(path, header=None, names=["user_id", "score", "in_overlap"])
    members = set(matched_pairs().query("audience_type == 'shoppers'")["user_id"])
    assert list(kept["in_overlap"]) == [int(u in members) for u in kept["user_id"]]
    assert list(kept["score"]) == sorted(kept["score"], reverse=True)
    target = int(0.3 * NUM_USERS)
    in_overlap = int(kept["in_overlap"].iloc[:target].sum())
    assert shoppers["num_audience_users_in_overlap"] == in_overlap
    assert shoppers["num_users"] == len(kept) == target + in_overlap
    assert shoppers["publisher_population_size"] == NUM_USERS
    assert LOOKALIKES <= set(kept.query("in_overlap == 0")["user_id"])
    text = (built.outputs["score_users"] / "scored_users.json").read_text()
    # Before version 3 the file is indented; v3 writes it on one line.
    assert ("\n" in text) == (built.version != "v3")


def test_model_quality_is_measured_on_held_out_matchable_users(built):
    shoppers = next(r for r in scored_results(built) if r["audience_type"] == "shoppers")
    curve = shoppers["model_quality"]["post_merge"]["roc_curve"]["data"]
    if built.version == "v3":
        # A tenth of the 1,000 matchable users, none of the unmatchable ones.
        assert curve["test_set_size"] == NUM_MATCHABLE // 10
        assert 0 < curve["test_set_positive_examples_size"] < curve["test_set_size"]
    else:
        assert sorted(curve) == ["auc", "fpr", "tpr"]
    assert curve["auc"] > 0.9
    assert set(shoppers["model_quality"]["post_merge"]) == {"roc_curve", "jaccard"}
    assert [e["scope"] for e in shoppers["model_quality"]["pre_merge"]["roc_curve"]] == \
        ["NO_SCOPE"]


def test_holdout_is_drawn_from_matchable_rows_only(built, import_entry):
    import_entry(built.version, "media_insights_sqlite")
    from vx_media_dcr.sqlite.lookalike_models import draw_holdout

    matchable = np.array([i % 3 == 0 for i in range(3000)])
    holdout = draw_holdout(matchable, np.random.default_rng(1), required=True)
    assert holdout.sum() == 100 and not (holdout & ~matchable).any()
    assert not draw_holdout(matchable[:27], np.random.default_rng(1), required=False).any()
    with pytest.raises(Exception, match="Not enough users in seed audience"):
        draw_holdout(matchable[:27], np.random.default_rng(1), required=True)


def expected_grid(result, rounded):
    addressable = result["num_users"] - result["num_audience_users_in_overlap"]
    ratio = addressable / result["publisher_population_size"]
    top = int(round(ratio * 100))
    size = (lambda p: int(round(p / 100 / ratio * addressable))) if rounded else \
        (lambda p: int(p / 100 / ratio * addressable))
    return [(p, size(p)) for p in range(1, top + 1)]


def test_available_audiences(built):
    available = read_json(built.outputs["compute_available_audiences"] /
                          "available_audiences.json")["available_audiences"]
    results = scored_results(built)
    overlap = {e["audience_type"]: e for e in
               read_json(built.outputs["overlap_basic"] / "overlap.json")["overlap_statistics"]}
    statistics = dict(query(built.outputs["overlap_basic"] / "overlap.db",
                            "SELECT audience_type, overlap_size FROM overlap_statistics"))
    assert all(overlap[t]["overlap_size"] == min(statistics[t], overlap[t]["advertiser_size"])
               for t in statistics)
    if built.version == "v3":
        assert list(available) == ["retarget", "lookalike", "exclusion_targeting"]
        assert available["retarget"] == [{"audience_type": t, "size": statistics[t]}
                                         for t in sorted(statistics)]
        publisher_ids = frames()["matching"]["matching_id"].nunique()
        assert available["exclusion_targeting"] == [
            {"audience_type": t, "size": publisher_ids - statistics[t]} for t in sorted(statistics)]
        for entry, result in zip(available["lookalike"], results):
            assert [(f["reach"], f["size"]) for f in entry["filtered_audiences"]] == \
                expected_grid(result, rounded=True)
            assert entry["seed_audience_size"] == result["num_audience_users_in_overlap"]
            assert all(0 <= f["quality"]["roc_curve"]["score"] <= 1
                       for f in entry["filtered_audiences"])
    else:
        lookalike = [(e["audience_type"], e["reach"], e["size"]) for e in available
                     if e["activation_type"] == "lookalike"]
        assert lookalike == [(r["audience_type"], p, s) for r in results
                             for p, s in expected_grid(r, rounded=False)]
        retarget = available[len(lookalike):]
        assert retarget == [{"audience_type": t, "reach": None, "activation_type": "retarget",
                             "size": statistics[t]} for t in sorted(statistics)]


@pytest.mark.parametrize("ratio, top", [(0.034, 3), (0.07, 7), (0.224, 22), (0.58, 58),
                                        (0.004, 0)])
def test_reach_grid_ends_at_the_ratio_in_whole_percent(tmp_path, import_entry, ratio, top):
    vx = import_entry("v1", "media_insights_v0_to_v2")
    population = 100_000
    result = {"audience_type": "a", "path": "p", "model_name": "XGB", "model_quality": None,
              "num_users": int(round(ratio * population)) + 7, "num_audience_users_in_overlap": 7,
              "publisher_population_size": population}
    (tmp_path / "scored_users.json").write_text(json.dumps({"scored_users": [result]}))
    vx.compute_available_audiences(vx.NodePaths(output_dir=str(tmp_path)),
                                   scored_users_dir=str(tmp_path),
                                   overlap_path=None, enable_lookalike=True,
                                   enable_retargeting=False)
    entries = read_json(tmp_path / "available_audiences.json")["available_audiences"]
    assert [e["reach"] for e in entries] == list(range(1, top + 1))


def test_lookalike_lists(built):
    out = built.outputs["persist_lookalike_audience_users"]
    index = read_json(out / "activated_audience_users.json")["activated_audiences"]
    shoppers = next(r for r in scored_results(built) if r["audience_type"] == "shoppers")
    kept = pd.read_csv(built.outputs["score_users"] / shoppers["path"], header=None,
                       names=["user_id", "score", "in_overlap"])
    addressable = shoppers["num_users"] - shoppers["num_audience_users_in_overlap"]
    ratio = addressable / shoppers["publisher_population_size"]
    expected = []
    for i, reach, exclude in ((0, 10, True), (1, 30, False)):
        count = min(int(reach / 100 / ratio * addressable), addressable)
        users = kept.query("in_overlap == 0") if exclude else kept
        assert (out / f"users_{i}.csv").read_text().split() == list(users["user_id"][:count])
        expected.append({"audience_type": "shoppers", "reach": reach, "num_users": count,
                         "users_file": f"users_{i}.csv"})
    assert index == expected
    assert not (out / "users_2.csv").exists()


def test_a_missing_activation_list(room):
    if room.version == "v3":
        out = room.run("persist_lookalike_audience_users", mounts=["score_users"],
                       node="persist_nothing")
        assert not (out / "activated_audience_users.json").exists()
    else:
        room.fails("persist_lookalike_audience_users", mounts=["score_users"])


def scores_with_a_line_break(room, mark):
    """The scored users of the built room with `mark` put into the id of
    the best-scored seed user, which is thus in the list of reach 30 with
    the seed (users_1.csv) and not in that of reach 10 without it; as a
    node to mount in place of "score_users". Returns the mount and the
    original id."""
    shoppers = next(r for r in scored_results(room) if r["audience_type"] == "shoppers")
    scores = room.base / "scores_changed"
    shutil.copytree(room.outputs["score_users"], scores)
    kept = pd.read_csv(scores / shoppers["path"], header=None,
                       names=["user_id", "score", "in_overlap"], dtype={"user_id": str})
    seed_user = kept.query("in_overlap == 1")["user_id"].iloc[0]
    kept.loc[kept["user_id"] == seed_user, "user_id"] = seed_user[:1] + mark + seed_user[1:]
    # The csv module quotes a value with a carriage return in it.
    with open(scores / shoppers["path"], "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(kept.itertuples(index=False))
    room.outputs["scores_changed"] = scores
    return "scores_changed:score_users", seed_user


@pytest.mark.parametrize("mark", [pytest.param("\n", id="line feed"),
                                  pytest.param("\r", id="carriage return")])
def test_a_refused_list_leaves_no_list_and_no_index(room, mark):
    # Without the line break the node writes both lists and their index.
    assert {"users_0.csv", "users_1.csv", "activated_audience_users.json"} <= {
        p.name for p in room.outputs["persist_lookalike_audience_users"].iterdir()}
    scores, seed_user = scores_with_a_line_break(room, mark)
    stderr = room.fails("persist_lookalike_audience_users", mounts=[scores],
                        files={"activated_audiences.json": json_file(room.activation)})
    assert ("SafeError: A user id for the list 'users_1.csv' holds a line break, which a list "
            "of one id a line cannot hold\n") in stderr
    assert seed_user[1:] not in stderr
    output = room.base / "persist_lookalike_audience_users_failing" / "output"
    assert sorted(p.name for p in output.iterdir()) == ["timer_report.csv"]


@pytest.mark.parametrize("advertiser", [False, True])
def test_a_lookalike_list_in_a_room_without_lookalike(room, advertiser):
    """A room without lookalike mounts no lookalike lists in its user-list
    nodes; an activation list may still name a lookalike audience."""
    if advertiser and room.version in ("v0", "v1"):
        pytest.skip("the advertiser's user list exists from v2 on")
    request = {"audience_type": "shoppers", "reach": 10, "activation_type": "lookalike"}
    room_, name, mounts, files = request_list(room, request, advertiser)
    mounts.remove("persist_lookalike_audience_users")
    stderr = room_.fails(name, mounts=mounts, files=files)
    assert "SafeError: This room computes no lookalike audiences\n" in stderr
    assert "Traceback" not in stderr and "FileNotFoundError" not in stderr
    assert list((room_.base / (name + "_failing") / "output").iterdir()) == []


def user_list_mounts(version, advertiser):
    mounts = ["persist_lookalike_audience_users", "overlap_basic"]
    if version == "v3":
        mounts.append("ingest_matching")
    if advertiser:
        mounts.append("get_audiences_for_advertiser")
    return mounts


def request_list(room, request, advertiser=False):
    name = "get_audience_user_list_for_advertiser" if advertiser else "get_audience_user_list"
    files = {"requested_audience.json": json_file(request),
             "activated_audiences.json": json_file(room.activation)}
    if advertiser:
        room.run("get_audiences_for_advertiser", mounts=["compute_available_audiences"],
                 files={"activated_audiences.json": json_file(room.activation)})
    return room, name, user_list_mounts(room.version, advertiser), files


@pytest.mark.parametrize("request_, expected", [
    ({"audience_type": "shoppers", "reach": 10, "activation_type": "lookalike"}, "users_0"),
    ({"audience_type": "shoppers", "reach": None, "activation_type": "retarget"}, "retarget"),
    ({"audience_type": "shoppers", "reach": None, "activation_type": "exclusion_targeting"},
     "exclusion"),
])
def test_user_list_of_a_published_audience(room, request_, expected):
    if expected == "exclusion" and room.version != "v3":
        pytest.skip("exclusion targeting exists from v3 on")
    room, name, mounts, files = request_list(room, request_)
    out = room.run(name, mounts=mounts, files=files)
    users = (out / "audience_users.csv").read_text().split()
    members = sorted(matched_pairs().query("audience_type == 'shoppers'")["user_id"])
    if expected == "users_0":
        assert users == (room.outputs["persist_lookalike_audience_users"] /
                         "users_0.csv").read_text().split()
    elif expected == "retarget":
        assert users == members
    else:
        publisher = sorted(frames()["matching"]["user_id"].unique())
        assert users == [u for u in publisher if u not in set(members)]


# A request that is not JSON is refused before anything is read or written,
# with the safe error naming the file and the problem (none of its text).
@pytest.mark.parametrize("advertiser", [False, True])
@pytest.mark.parametrize("content, problem", [
    (b'{"audience_type": "secret", "reach": 10', "is not valid JSON (line 1)"),
    (b'{"audience_type": "secret",\n "reach": 10,\n activation_type: lookalike}',
     "is not valid JSON (line 3)"),
    (b"", "is not valid JSON (line 1)"),
    (b'{"audience_type": "secr\xe9t", "reach": null, "activation_type": "retarget"}',
     "is not UTF-8 text"),
])
def test_a_request_that_is_not_json_is_refused_safely(room, advertiser, content, problem):
    if advertiser and room.version in ("v0", "v1"):
        pytest.skip("the advertiser's user list exists from v2 on")
    request = {"audience_type": "shoppers", "reach": None, "activation_type": "retarget"}
    room_, name, mounts, files = request_list(room, request, advertiser)
    files["requested_audience.json"] = lambda path: path.write_bytes(content)
    stderr = room_.fails(name, mounts=mounts, files=files)
    assert f"SafeError: The file 'requested_audience.json' {problem}\n" in stderr
    assert "secr" not in stderr and "Traceback" not in stderr
    assert list((room_.base / (name + "_failing") / "output").iterdir()) == []


def test_unpublished_audiences_are_for_the_advertiser_only(room):
    request = {"audience_type": "cats@@20", "reach": None, "activation_type": "retarget"}
    room_, name, mounts, files = request_list(room, request)
    stderr = room_.fails(name, mounts=mounts, files=files)
    assert "The requested audience 'cats@@20' is not available" in stderr
    if room.version in ("v2", "v3"):
        room_, name, mounts, files = request_list(room, request, advertiser=True)
        out = room_.run(name, mounts=mounts, files=files)
        expected = sorted(matched_pairs().query("audience_type == 'cats@@20'")["user_id"])
        assert (out / "audience_users.csv").read_text().split() == expected


def test_exclusion_targeting_is_unknown_before_v3(room):
    if room.version == "v3":
        pytest.skip("v3 rooms offer exclusion targeting")
    room.activation = dict(room.activation, activated_audiences=(
        room.activation["activated_audiences"] + [EXCLUSION]))
    request = {"audience_type": "shoppers", "reach": None, "activation_type": "retarget"}
    room_, name, mounts, files = request_list(room, request)
    stderr = room_.fails(name, mounts=mounts, files=files)
    assert "Unknown activation type: 'exclusion_targeting'" in stderr


def test_advertiser_view_offers_the_retargeting_audiences(room):
    out = room.run("get_audiences_for_advertiser", mounts=["compute_available_audiences"])
    view = read_json(out / "activated_audiences.json")
    assert view["advertiser_manifest_hash"] is None
    kinds = ["retarget"] + (["exclusion_targeting"] if room.version == "v3" else [])
    assert [(e["audience_type"], e["activation_type"], e["is_published"])
            for e in view["activated_audiences"]] == [
        (t, k, False) for k in kinds for t in ("cats@@20", "dogs", "shoppers")]


def test_model_quality_report(room):
    if room.version == "v3":
        out = room.run("retrieve_model_quality_report",
                       mounts=["score_users_for_model_evaluation"])
        report = read_json(out / "model_quality.json")["reports_by_model"]
        assert [r["model_name"] for r in report] == ["XGB", "LOGIT", "KNN"]
        for model in report:
            for audience in model["reports_by_audience"]:
                assert list(audience["model_quality"]["post_merge"]) == ["roc_curve"]
    else:
        out = room.run("retrieve_model_quality_report", mounts=["score_users"])
        report = read_json(out / "model_quality.json")["reports"]
        assert [r["audience_type"] for r in report] == ["cats@@20", "shoppers"]
        room.config = configuration(room.version, modelEvaluation=None)
        room.run("score_users", mounts=["prepare_training_data"], node="score_unmeasured")
        room.outputs["score_users"] = room.outputs["score_unmeasured"]
        stderr = room.fails("retrieve_model_quality_report", mounts=["score_users"])
        assert "No model performance report found in result of score_users" in stderr


def test_logs_hold_no_published_counts(room, capfd):
    room.monkeypatch.setenv("VX_LOG_LEVEL", "DEBUG")
    room.config = configuration(room.version, enableDebugMode=True)
    room.run("overlap_basic", mounts=["ingest_matching", "ingest_audiences"], node="overlap_log")
    overlap = read_json(room.outputs["overlap_log"] / "overlap.json")["overlap_statistics"]
    published = {v for e in overlap for k, v in e.items() if k != "audience_type"}
    exact = set(matched_pairs().groupby("audience_type").size())
    assert not (logged_numbers(room.stderr) & ((published | exact) - {0}))


def test_embeddings_ingestion_logs_no_user_count(room, capfd):
    """With a row per user and scope, the embeddings tell how many relevant
    users the room has, which it publishes only with noise: the ingestion
    and the population log none of those counts."""
    room.monkeypatch.setenv("VX_LOG_LEVEL", "DEBUG")
    room.config = configuration(room.version, enableDebugMode=True)
    room.run("ingest_embeddings", files={"embeddings": csv_file(embedding_rows())},
             node="embeddings_log")
    log = room.stderr
    room.run("compute_relevant_users", mounts=["embeddings_log:ingest_embeddings", "ingest_segments"],
             node="relevant_log")
    log += room.stderr
    assert "Ingested the embeddings with 2 values each" in log
    rows = pd.DataFrame(embedding_rows()).iloc[:, :2].set_axis(["user_id", "scope"], axis=1)
    counts = {len(rows), rows["user_id"].nunique(), *rows.groupby("scope").size()}
    assert counts == {2300, 1200, 1100}
    assert not logged_numbers(log) & counts


def embedding_rows():
    """Two scopes; the first value tells the "gadgets" users (the shoppers'
    kind) apart, the second is filler. Users from 1100 on have embeddings
    in the first scope only."""
    rows = []
    for i in range(NUM_USERS):
        for scope in ("news", "video") if i < 1100 else ("news",):
            rows.append((user(i), scope, (1.0 if i < 400 else 0.0) + (i % 7) / 100,
                         (i % 11) / 10))
    return rows


def test_embeddings_make_the_scopes_of_the_models(room):
    room.config = configuration(room.version, modelEvaluation={
        "preScopeMerge": ["DISTANCE_TO_EMBEDDING", "ROC_CURVE"],
        "postScopeMerge": ["DISTANCE_TO_EMBEDDING", "ROC_CURVE"]})
    room.run("ingest_embeddings", files={"embeddings": csv_file(embedding_rows())})
    room.run("compute_relevant_users", mounts=["ingest_embeddings", "ingest_segments"],
             node="relevant_by_scope")
    room.outputs["compute_relevant_users"] = room.outputs["relevant_by_scope"]
    out = room.run("prepare_training_data",
                   mounts=["ingest_demographics", "ingest_segments", "ingest_embeddings",
                           "compute_relevant_users", "ingest_matching", "overlap_basic"],
                   node="training_by_scope")
    scopes = read_json(out / "scopes.json")
    assert sorted(scopes["scopes"]) == ["news", "video"]
    assert scopes["total_num_users_across_scopes"] == NUM_USERS
    # Embeddings take priority: the features are the embedding values alone.
    assert scopes["scopes"]["news"]["columns"][-2:] == ["e0", "e1"]
    assert not any(c.startswith(("s_", "age_")) for c in scopes["scopes"]["news"]["columns"])
    video = pd.read_csv(out / scopes["scopes"]["video"]["file"], header=None,
                        names=scopes["scopes"]["video"]["columns"])
    assert len(video) == 1100
    room.outputs["prepare_training_data"] = out
    scored = room.run("score_users", mounts=["prepare_training_data"], node="score_by_scope")
    results = read_json(scored / "scored_users.json")["scored_users"]
    results = results[0]["results"] if room.version == "v3" else results
    shoppers = next(r for r in results if r["audience_type"] == "shoppers")
    kept = pd.read_csv(scored / shoppers["path"], header=None,
                       names=["user_id", "score", "in_overlap"])
    # A user of both scopes is kept once, with its best score.
    assert kept["user_id"].is_unique
    assert shoppers["publisher_population_size"] == NUM_USERS
    assert LOOKALIKES <= set(kept.query("in_overlap == 0")["user_id"])
    quality = shoppers["model_quality"]
    distances = quality["pre_merge"]["distance_to_embedding"]
    assert [d["scope"] for d in distances] == ["news", "video"]
    for distance in distances:
        full = distance["data"]["rolling_full"]
        assert len(full) == len(distance["data"]["rolling_hundred"]) == 100
        # The best-scored users stray from the mean; all of them are the mean.
        assert full[0] > 0.3 and full[-1] == pytest.approx(0.0, abs=1e-9)
    # After the merge there are no features to measure.
    assert "distance_to_embedding" not in quality["post_merge"]


def test_distance_to_embedding_is_the_running_mean_distance(import_entry):
    import_entry("v3", "media_insights_sqlite")
    from vx_media_dcr.sqlite.lookalike_models import distance_to_embedding

    rng = np.random.default_rng(5)
    scores = rng.random(350)
    features = rng.normal(size=(350, 3))
    ordered = pd.DataFrame(features[np.argsort(-scores)])
    mean = ordered.mean().to_numpy()

    def distances(means):
        return np.linalg.norm(means.to_numpy() - mean, axis=1)

    positions = [int(p) for p in np.linspace(0, 349, 100)]
    result = distance_to_embedding(scores, features)
    assert result["rolling_full"] == pytest.approx(
        distances(ordered.expanding().mean())[positions])
    assert result["rolling_hundred"] == pytest.approx(
        distances(ordered.rolling(100, min_periods=1).mean())[positions])
