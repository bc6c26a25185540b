"""The lookalike run scripts that call the package, each run as its
container runs it (its mounts under /input, the packed package of its
compute version, the room's configuration) over a generated room: the
databases they hand on, the computed insights, scores, lists and sizes, and
the refusals.

The room: publisher users u0000..u0999, user i holds the matching id m<i>.
Segments: "sports" for even users, "music" for odd ones, and "gadgets" for
the users below 300. Demographics: age "18-24" when i % 3 == 0, "25-34"
when i % 3 == 1, unknown otherwise; gender "f" below 500, "m" from 500 on.
Advertiser: "shoppers" = m0000..m0199 (all of them "gadgets" users) plus 5
exact duplicates and 20 ids unknown to the publisher; "cats" =
m0500..m0649 (an overlap of exactly 150); "dogs" = m0700..m0848 (149, below
the statistics threshold). Users u0200..u0299 are thus the publisher users
most like the "shoppers" seed without being in it."""

import csv
import json
import shutil
import sqlite3

import numpy as np
import pytest

from media_fixtures import _load_packer, user, write_csv
from script_helpers import ASSETS, logged_numbers, read_json
from script_rooms import ConfiguredRoom, NoStreams

SCRIPTS = ASSETS / "lookalike_media"
MANIFESTS = {version: ASSETS / "media" / f"vx_media_dcr_lookalike_{version}.txt"
             for version in ("v1", "v2", "v3")}
# Compute v2 runs v1's scripts but its own scoring one.
SCRIPT_FOLDERS = {"v1": ["v1"], "v2": ["v2", "v1"], "v3": ["v3"]}
RESULT_HASH = "5eed0001" * 8
NUM_USERS = 1000
SHOPPERS = list(range(200))
LOOKALIKES = {user(i) for i in range(200, 300)}
CONFIG = {"modelEvaluation": {"preScopeMerge": [], "postScopeMerge": ["ROC_CURVE"]},
          "enableDebugMode": False}

_archives = {}


def archive(version):
    if version not in _archives:
        _archives[version] = _load_packer().pack(MANIFESTS[version])
    return _archives[version]


def segment_rows():
    rows = []
    for i in range(NUM_USERS):
        rows.append((user(i), "sports" if i % 2 == 0 else "music"))
        if i < 300:
            rows.append((user(i), "gadgets"))
    return rows


def demographic_rows():
    ages = {0: "18-24", 1: "25-34", 2: ""}
    return [(user(i), ages[i % 3], "f" if i < 500 else "m") for i in range(NUM_USERS)]


def audience_rows():
    shoppers = ([(f"m{i:04d}", "shoppers") for i in SHOPPERS]
                + [(f"m{i:04d}", "shoppers") for i in range(5)]
                + [(f"x{i:03d}", "shoppers") for i in range(20)])
    cats = [(f"m{i:04d}", "cats") for i in range(500, 650)]
    dogs = [(f"m{i:04d}", "dogs") for i in range(700, 849)]
    return shoppers + cats + dogs


def matching_rows():
    return [(user(i), f"m{i:04d}") for i in range(NUM_USERS)]


def csv_file(rows):
    return lambda path: write_csv(path, rows)


def json_file(value):
    return lambda path: path.write_text(json.dumps(value))


ACTIVATION = {
    "advertiser_manifest_hash": "ab" * 32,
    "activated_audiences": [
        {"audience_type": "shoppers", "reach": 10, "exclude_seed_audience": True,
         "is_published": True},
        {"audience_type": "shoppers", "reach": 30, "exclude_seed_audience": False,
         "is_published": False},
        # A second entry of a pair already handled writes no second list.
        {"audience_type": "shoppers", "reach": 10, "exclude_seed_audience": True},
    ],
}


class Room(ConfiguredRoom):
    """The nodes of one lookalike room of `version`."""

    def __init__(self, base, monkeypatch, capfd, version):
        super().__init__(base, monkeypatch, capfd, version, CONFIG, RESULT_HASH)

    def archive(self):
        return archive(self.version)

    def script(self, name):
        for folder in SCRIPT_FOLDERS[self.version]:
            versioned = SCRIPTS / folder / f"{name}.py"
            if versioned.exists():
                return versioned
        return SCRIPTS / f"{name}.py"


def build(room):
    room.run("ingest_audiences",
             files={"audiences/dataset.csv": csv_file(audience_rows())})
    room.run("ingest_matching", mounts=["ingest_audiences"],
             files={"matching": csv_file(matching_rows())})
    room.run("ingest_segments", files={"segments": csv_file(segment_rows())})
    room.run("ingest_demographics", files={"demographics": csv_file(demographic_rows())})
    room.run("ingest_embeddings")
    room.run("compute_relevant_users", mounts=["ingest_embeddings", "ingest_segments"])
    room.run("overlap_basic",
             mounts=["ingest_matching", "ingest_audiences", "compute_relevant_users"])
    room.run("prepare_training_data",
             mounts=["ingest_demographics", "ingest_segments", "ingest_embeddings",
                     "compute_relevant_users", "ingest_matching", "overlap_basic"])
    room.run("score_users", mounts=["prepare_training_data"])
    room.run("create_activated_audiences", mounts=["score_users"],
             files={"activated_audiences.json": json_file(ACTIVATION)})


@pytest.fixture(scope="module", params=["v1", "v2", "v3"])
def built(request, tmp_path_factory):
    with pytest.MonkeyPatch.context() as patch:
        capture = NoStreams()
        room = Room(tmp_path_factory.mktemp(f"lal_{request.param}"), patch, capture,
                    request.param)
        build(room)
        yield room.outputs, request.param


@pytest.fixture
def room(built, tmp_path, monkeypatch, capfd):
    outputs, version = built
    r = Room(tmp_path, monkeypatch, capfd, version)
    r.outputs = dict(outputs)
    return r


def query(path, statement, parameters=()):
    with sqlite3.connect(path) as db:
        return db.execute(statement, parameters).fetchall()


# Ingestion --------------------------------------------------------------------

def test_audiences_are_coded_and_deduplicated(room):
    out = room.outputs["ingest_audiences"]
    assert read_json(out / "report.json") == {
        "audiences": {"num_ingested_rows": 200 + 20 + 150 + 149, "num_deduplicated_rows": 5}}
    db = out / "audiences.db"
    assert query(db, "SELECT code, audience_type FROM audience_type_map ORDER BY code") == [
        (0, "cats"), (1, "dogs"), (2, "shoppers")]
    assert query(db, "SELECT COUNT(*) FROM advertiser WHERE audience_type = 2") == [(220,)]
    # The import's working database is kept in the scratch folder, never
    # among the outputs, and is gone once the rows are coded.
    assert sorted(p.name for p in out.iterdir()) == ["audiences.db", "report.json",
                                                    "timer_report.csv"]
    assert list((out.parent / "scratch").iterdir()) == []


def test_matching_shares_the_advertiser_codes(room):
    audiences = room.outputs["ingest_audiences"] / "audiences.db"
    matching = room.outputs["ingest_matching"] / "matching.db"
    advertiser_codes = dict(query(audiences, "SELECT matching_id, code FROM matching_ids"))
    publisher_codes = dict(query(matching, "SELECT matching_id, code FROM matching_ids"))
    assert all(publisher_codes[m] == c for m, c in advertiser_codes.items())
    assert len(publisher_codes) == len(advertiser_codes) + (NUM_USERS - 200 - 150 - 149)
    assert query(matching, "SELECT m.matching_id FROM publisher p JOIN matching_ids m "
                           "ON m.code = p.matching_id WHERE p.user_id = ?", (user(7),)) == [
        ("m0007",)]


def test_segments_and_demographics_maps(room):
    segments = room.outputs["ingest_segments"] / "segments.db"
    assert query(segments, "SELECT code, segment FROM segment_map ORDER BY code") == [
        (-1, "N/A"), (0, "gadgets"), (1, "music"), (2, "sports")]
    demographics = room.outputs["ingest_demographics"] / "demographics.db"
    assert query(demographics, "SELECT code, age FROM age_map ORDER BY code") == [
        (-1, "N/A"), (0, "18-24"), (1, "25-34")]
    assert query(demographics, "SELECT age, gender FROM demographics WHERE user_id = ?",
                 (user(2),)) == [(-1, 0)]


def test_optional_datasets_absent_leave_empty_outputs(room):
    assert [p.name for p in room.outputs["ingest_embeddings"].iterdir()] == []
    # An empty demographics file is no dataset either.
    out = room.run("ingest_demographics", files={"demographics": lambda p: p.write_text("")},
                   node="ingest_demographics_empty")
    assert list(out.iterdir()) == []


@pytest.mark.parametrize("content, message", [
    ("", None),
    ("u1,news\n", "Number of embeddings cannot be zero"),
    ("u1,news,0.5\nu2,news\n", "Row 2 of the embeddings file has 2 values, expected 3"),
])
def test_embeddings_refusals(room, content, message):
    files = {"embeddings": lambda p: p.write_text(content)}
    if message is None:
        assert list(room.run("ingest_embeddings", files=files, node="e").iterdir()) == []
    else:
        assert f"SafeError: {message}\n" in room.fails("ingest_embeddings", files=files)


def raw(data):
    return lambda path: (path.parent.mkdir(parents=True, exist_ok=True), path.write_bytes(data))


# Each malformed file is refused before anything is written, with an error
# that names the file and the row and holds none of the file's values.
@pytest.mark.parametrize("name, mounts, path, content, message", [
    ("ingest_segments", [], "segments", b"u1,news\nu2,caf\xe9\n",
     "Row 2 of the segments file is not UTF-8 text"),
    ("ingest_segments", [], "segments", b"u1\n", "Row 1 of the segments file has 1 values, expected 2"),
    ("ingest_audiences", [], "audiences/dataset.csv", b"m1,cats\nm2,d\xf6gs\n",
     "Row 2 of the audiences file is not UTF-8 text"),
    ("ingest_matching", ["ingest_audiences"], "matching", b"u1,m1\nu2\n",
     "Row 2 of the matching file has 1 values, expected 2"),
    ("ingest_demographics", [], "demographics", b"u1,18-24,f\nu2,\xff,m\n",
     "Row 2 of the demographics file is not UTF-8 text"),
    ("ingest_embeddings", [], "embeddings", b"u1,news,0.5\nu2,news,abc\n",
     "Row 2 of the embeddings file holds a value that is not a number in column 3"),
    ("ingest_embeddings", [], "embeddings", b"u\xff1,news,0.5\n",
     "Row 1 of the embeddings file is not UTF-8 text"),
    ("create_activated_audiences", ["score_users"], "activated_audiences.json",
     b'{"activated_audiences": [cats]}', "The file 'activated_audiences.json' is not valid JSON (line 1)"),
])
def test_malformed_files_are_refused(room, name, mounts, path, content, message):
    stderr = room.fails(name, mounts=mounts, files={path: raw(content)})
    assert f"SafeError: {message}\n" in stderr
    for value in ("caf", "d\ufffdgs", "abc", "cats]"):
        assert value not in stderr
    written = sorted(p.name for p in (room.base / (name + "_failing") / "output").iterdir())
    assert written in ([], ["timer_report.csv"])


def test_population_needs_segments_or_embeddings(room):
    stderr = room.fails("compute_relevant_users", mounts=[])
    assert ("SafeError: Computing the population of publisher users requires either segments "
            "or embeddings information") in stderr


@pytest.mark.parametrize("name, mounts, files", [
    # Without the overlap the node fails once its working database "db.db"
    # is open.
    ("prepare_training_data", ["ingest_segments", "compute_relevant_users", "ingest_matching"],
     {}),
    # Each of these fails once its output database is open (the population
    # with the safe error of the test above).
    ("compute_relevant_users", [], {}),
    ("overlap_basic", ["ingest_matching", "ingest_audiences"], {}),
    ("ingest_matching", [], {"matching": csv_file(matching_rows())}),
])
def test_a_failing_node_leaves_only_its_timer_report(room, name, mounts, files):
    room.fails(name, mounts=mounts, files=files)
    written = sorted(p.name for p in (room.base / (name + "_failing") / "output").iterdir())
    assert written in ([], ["timer_report.csv"])


# Overlap, training data, scores -------------------------------------------------

def test_overlap_matches_relevant_users_once_per_type(room):
    overlap = room.outputs["overlap_basic"] / "overlap.db"
    counts = query(overlap, "SELECT t.audience_type, COUNT(*), COUNT(DISTINCT m.user_id) "
                            "FROM matched m JOIN audience_type_map t ON t.code = m.audience_type "
                            "GROUP BY t.audience_type ORDER BY t.audience_type")
    assert counts == [("cats", 150, 150), ("dogs", 149, 149), ("shoppers", 200, 200)]


def test_training_data_columns_and_labels(room):
    out = room.outputs["prepare_training_data"]
    scopes = read_json(out / "scopes.json")
    assert scopes["total_num_users_across_scopes"] == NUM_USERS
    assert scopes["audience_type_columns"] == [
        {"full_name": "cats", "one_hot_column": "at_0", "number": 0},
        {"full_name": "dogs", "one_hot_column": "at_1", "number": 1},
        {"full_name": "shoppers", "one_hot_column": "at_2", "number": 2}]
    scope = scopes["scopes"]["NO_SCOPE"]
    assert scope["file"] == "training_data_scope_0.csv"
    assert scope["columns"] == ["user_id", "matchable", "at_0", "at_1", "at_2", "s_0", "s_1",
                                "s_2", "age_0", "age_1", "gender_0", "gender_1"]
    rows = {r[0]: r[1:] for r in csv.reader(open(out / scope["file"], encoding="utf-8"))}
    assert len(rows) == NUM_USERS
    # u0002: matchable, a shopper, gadgets and sports, age unknown, "f".
    assert rows[user(2)] == ["1", "0", "0", "1", "1", "0", "1", "0", "0", "1", "0"]
    # u0700: a dog, sports, "25-34", "m".
    assert rows[user(700)] == ["1", "0", "1", "0", "0", "0", "1", "0", "1", "0", "1"]
    assert not (out / "db.db").exists()


def test_scoring_ranks_the_seeded_lookalikes_first(room):
    out = room.outputs["score_users"]
    scored = read_json(out / "scored_users.json")["scored_users"]
    assert [m["model_name"] for m in scored] == ["XGB"]
    results = {r["audience_type"]: r for r in scored[0]["results"]}
    assert sorted(results) == ["cats", "dogs", "shoppers"]
    shoppers = results["shoppers"]
    # The first 300 users (30 % of the population) are the 300 gadget users;
    # the 200 seed users among them are made up by as many others.
    assert (shoppers["num_users"], shoppers["num_audience_users_in_overlap"],
            shoppers["publisher_population_size"]) == (500, 200, NUM_USERS)
    assert shoppers["path"] == "scored-users_audience-2.csv"
    rows = list(csv.reader(open(out / shoppers["path"], encoding="utf-8")))
    assert len(rows) == 500
    scores = [float(r[1]) for r in rows]
    assert scores == sorted(scores, reverse=True)
    outside = [r[0] for r in rows if r[2] == "0"]
    assert set(outside[:100]) == LOOKALIKES
    assert {r[0] for r in rows if r[2] == "1"} == {user(i) for i in SHOPPERS}
    curve = shoppers["model_quality"]["post_merge"]["roc_curve"]["data"]
    assert curve["auc"] > 0.8 and curve["test_set_size"] > 0


def test_model_quality_report(room):
    out = room.run("retrieve_model_quality_report", mounts=["score_users"])
    report = read_json(out / "model_quality.json")["reports_by_model"]
    assert [m["model_name"] for m in report] == ["XGB"]
    audiences = report[0]["reports_by_audience"]
    assert [a["audience_type"] for a in audiences] == ["cats", "dogs", "shoppers"]
    assert set(audiences[2]["model_quality"]["post_merge"]) == {"roc_curve"}


def test_audience_sizes_per_reach(room):
    out = room.run("compute_audience_sizes", mounts=["score_users"])
    sizes = {a["audience_type"]: a["audience_sizes"]
             for a in read_json(out / "audience_sizes.json")["audience_sizes"]}
    # 300 users outside the seed among 1000: reach 1 % to 30 %, 10 users a percent.
    assert sizes["shoppers"] == [{"reach": r, "size": 10 * r} for r in range(1, 31)]


# Activated audiences ------------------------------------------------------------

def test_activated_audience_lists(room):
    out = room.outputs["create_activated_audiences"]
    index = (out / "activated_audience_users.json").read_text()
    assert json.loads(index) == {"activated_audiences": [
        {"audience_type": "shoppers", "reach": 10, "num_users": 100, "users_file": "users_0.csv"},
        {"audience_type": "shoppers", "reach": 30, "num_users": 300, "users_file": "users_1.csv"}]}
    assert index.startswith('{\n  "activated_audiences": [')
    assert not (out / "users_2.csv").exists()
    without_seed = (out / "users_0.csv").read_text().splitlines()
    assert set(without_seed) == LOOKALIKES
    with_seed = (out / "users_1.csv").read_text().splitlines()
    assert set(with_seed) == {user(i) for i in range(300)}


def test_no_lookalike_entry_writes_no_index(room):
    out = room.run("create_activated_audiences", mounts=["score_users"],
                   files={"activated_audiences.json": lambda p: p.write_text("")},
                   node="no_activation")
    assert sorted(p.name for p in out.iterdir()) == ["timer_report.csv"]


def test_activating_an_unscored_type_is_refused(room):
    activation = {"advertiser_manifest_hash": None,
                  "activated_audiences": [{"audience_type": "birds", "reach": 5}]}
    stderr = room.fails("create_activated_audiences", mounts=["score_users"],
                        files={"activated_audiences.json": json_file(activation)})
    assert "SafeError: No set of scored users exists for requested audience type 'birds'" in stderr


def scores_with_id(room, seed_user, user_id):
    """The scored users of the built room with the id of the seed user
    `seed_user` replaced by `user_id` (the seed users are in the list of
    reach 30 with the seed, not in that of reach 10 without it), as a node
    to mount in place of "score_users"."""
    scores = room.base / "scores_changed"
    shutil.copytree(room.outputs["score_users"], scores)
    scored = scores / "scored-users_audience-2.csv"
    with open(scored, encoding="utf-8", newline="") as f:
        rows = [[user_id if r[0] == seed_user else r[0]] + r[1:] for r in csv.reader(f)]
    with open(scored, "w", encoding="utf-8", newline="") as f:
        csv.writer(f).writerows(rows)
    room.outputs["scores_changed"] = scores
    return "scores_changed:score_users"


LINE_BREAK_REFUSAL = ("A user id for the list 'users_1.csv' holds a line break, which a list of "
                      "one id a line cannot hold")


@pytest.mark.parametrize("changed_id, activation, message", [
    # The second list (users_1.csv, reach 30 with the seed) holds the id.
    pytest.param("u\n0005", ACTIVATION, LINE_BREAK_REFUSAL, id="line feed"),
    pytest.param("u\r0005", ACTIVATION, LINE_BREAK_REFUSAL, id="carriage return"),
    # An entry after the written lists names a type that was not scored.
    pytest.param(None, {"advertiser_manifest_hash": None, "activated_audiences": ACTIVATION[
        "activated_audiences"] + [{"audience_type": "birds", "reach": 5}]},
        "No set of scored users exists for requested audience type 'birds'", id="unscored type"),
])
def test_a_refused_list_leaves_no_list_and_no_index(room, changed_id, activation, message):
    # Without a refusal the node writes both lists and their index.
    assert {"users_0.csv", "users_1.csv", "activated_audience_users.json"} <= {
        p.name for p in room.outputs["create_activated_audiences"].iterdir()}
    scores = "score_users" if changed_id is None else scores_with_id(room, user(5), changed_id)
    stderr = room.fails("create_activated_audiences", mounts=[scores],
                        files={"activated_audiences.json": json_file(activation)})
    assert f"SafeError: {message}\n" in stderr
    assert "0005" not in stderr
    written = sorted(p.name for p in (room.base / "create_activated_audiences_failing" / "output")
                     .iterdir())
    assert written == ["timer_report.csv"]


@pytest.mark.parametrize("request_text", ['{"audienceType":"shoppers","reach":10}',
                                          '{"audienceType":"shoppers","reach":10.0}'])
def test_publisher_downloads_a_published_list(room, request_text):
    files = {"activated_audiences.json": json_file(ACTIVATION),
             "requested_audience.json": lambda p: p.write_text(request_text)}
    out = room.run("get_lookalike_audience", mounts=["create_activated_audiences"], files=files)
    assert set((out / "audience_users.csv").read_text().splitlines()) == LOOKALIKES


@pytest.mark.parametrize("request_text, audience", [
    # Activated but not published.
    ('{"audienceType":"shoppers","reach":30}', "shoppers"),
    # Never activated.
    ('{"audienceType":"cats","reach":10}', "cats"),
    ('{"audienceType":"shoppers","reach":20}', "shoppers"),
])
def test_unpublished_pairs_are_refused(room, request_text, audience):
    files = {"activated_audiences.json": json_file(ACTIVATION),
             "requested_audience.json": lambda p: p.write_text(request_text)}
    stderr = room.fails("get_lookalike_audience", mounts=["create_activated_audiences"],
                        files=files)
    refusal = {
        "v1": f"The requested audience '{audience}' is not available",
        # Compute v2 names no audience: one text for every pair it will not hand out.
        "v2": "The requested (audience, reach) is not in the list of published audiences",
        "v3": f"The requested audience '{audience}' is not available",
    }[room.version]
    assert f"SafeError: {refusal}\n" in stderr


def test_missing_list_file_is_refused(room):
    lists = room.base / "lists"
    shutil.copytree(room.outputs["create_activated_audiences"], lists)
    (lists / "users_0.csv").unlink()
    room.outputs["create_activated_audiences"] = lists
    files = {"activated_audiences.json": json_file(ACTIVATION),
             "requested_audience.json": lambda p: p.write_text(
                 '{"audienceType":"shoppers","reach":10}')}
    stderr = room.fails("get_lookalike_audience", mounts=["create_activated_audiences"],
                        files=files)
    assert "containing the requested audience users" in stderr


# Insights -----------------------------------------------------------------------

INSIGHT_MOUNTS = ["compute_relevant_users", "ingest_audiences", "ingest_matching",
                  "ingest_demographics", "ingest_segments"]
MODELLED_MOUNTS = ["create_activated_audiences", "ingest_segments", "ingest_demographics",
                   "compute_relevant_users"]
COLUMNS = ["affinity_ratio", "share_in_overlap", "share_in_addressable_audience",
           "addressable_audience_size", "count_users_overlap"]


def aggregations(audience):
    return {tuple(a["columns"][:-len(COLUMNS)]): a for a in audience["aggregations"]}


def test_consentless_insights(room):
    out = room.run("consentless_overlap_insights", mounts=INSIGHT_MOUNTS)
    assert sorted(p.name for p in out.iterdir()) == ["segments.json", "timer_report.csv"]
    insights = read_json(out / "segments.json")
    audiences = {a["audience_type"]: a for a in insights["audiences"]}
    assert [a["audience_type"] for a in insights["audiences"]] == ["cats", "dogs", "shoppers"]
    assert all("reach" not in a for a in insights["audiences"])
    shoppers = aggregations(audiences["shoppers"])
    assert list(shoppers) == [("interest",), ("age",), ("gender",), ("interest", "age"),
                              ("interest", "gender"), ("age", "gender")]
    interest = shoppers[("interest",)]
    assert interest["columns"] == ["interest"] + COLUMNS
    assert interest["aggregation"] == [
        {"column": "interest", "possible_values": ["N/A", "gadgets", "music", "sports"]}]
    assert shoppers[("age",)]["aggregation"][0]["possible_values"] == ["18-24", "25-34", "N/A"]
    # Fewer than 150 matched users: no statistics at all.
    assert all(a["rows"] == [] for a in audiences["dogs"]["aggregations"])
    if room.version in ("v1", "v2"):
        # Counts rounded to hundreds, no noise.
        assert insights["total_publisher"] == NUM_USERS
        assert interest["rows"] == [["gadgets", 3.333, 1.0, 0.3, 300, 200],
                                    ["music", 1.0, 0.5, 0.5, 500, 100],
                                    ["sports", 1.0, 0.5, 0.5, 500, 100]]
    else:
        rows = {r[0]: r for r in interest["rows"]}
        assert abs(insights["total_publisher"] - NUM_USERS) < 100
        gadgets = rows["gadgets"]
        assert abs(gadgets[5] - 200) < 60 and abs(gadgets[4] - 300) < 60
        assert abs(gadgets[1] - 3.333) < 1.0
        # Noise is drawn from the result hash: the same run gives the same bytes.
        again = room.run("consentless_overlap_insights", mounts=INSIGHT_MOUNTS, node="again")
        assert (again / "segments.json").read_bytes() == (out / "segments.json").read_bytes()
    # Every kept row has at least 100 overlapping users, and no "N/A" interest.
    for audience in insights["audiences"]:
        for aggregation in audience["aggregations"]:
            for row in aggregation["rows"]:
                assert row[-1] >= 100
                if "interest" in aggregation["columns"]:
                    assert row[aggregation["columns"].index("interest")] != "N/A"


def test_modelled_insights_and_their_published_view(room):
    out = room.run("modelled_audience_insights", mounts=MODELLED_MOUNTS)
    assert sorted(p.name for p in out.iterdir()) == ["segments.json", "timer_report.csv"]
    insights = read_json(out / "segments.json")
    pairs = [(a["audience_type"], a["reach"]) for a in insights["audiences"]]
    assert pairs == [("shoppers", 10), ("shoppers", 30)]
    small, large = insights["audiences"]
    # The reach-10 list holds 100 users: below the statistics threshold.
    assert all(a["rows"] == [] for a in small["aggregations"])
    interest = aggregations(large)[("interest",)]
    if room.version in ("v1", "v2"):
        assert interest["rows"] == [["gadgets", 3.333, 1.0, 0.3, 300, 300],
                                    ["music", 1.333, 0.667, 0.5, 500, 200],
                                    ["sports", 1.333, 0.667, 0.5, 500, 200]]
    else:
        assert [r[0] for r in interest["rows"]][:1] == ["gadgets"]
        assert abs(interest["rows"][0][5] - 300) < 60

    view = room.run("modelled_audience_insights_view",
                    mounts=["modelled_audience_insights"],
                    files={"activated_audiences.json": json_file(ACTIVATION)})
    published = read_json(view / "segments.json")
    assert published == {"audiences": [small]}


def test_modelled_insights_without_activated_lists(room):
    out = room.run("modelled_audience_insights",
                   mounts=["ingest_segments", "ingest_demographics", "compute_relevant_users"])
    assert read_json(out / "segments.json")["audiences"] == []


# Embeddings ---------------------------------------------------------------------

def embedding_rows():
    """Two scopes; the first value marks the gadget users (the seed and its
    lookalikes), the second is filler. u0999 has no "video" row."""
    rows = []
    for i in range(NUM_USERS):
        for scope in ("news", "video"):
            if scope == "video" and i == 999:
                continue
            rows.append((user(i), scope, (1.0 if i < 300 else 0.0) + (i % 7) / 100,
                         (i % 11) / 10))
    return rows


def test_embeddings_scopes_train_and_score(room):
    room.run("ingest_embeddings", files={"embeddings": csv_file(embedding_rows())})
    embeddings = room.outputs["ingest_embeddings"] / "embeddings.db"
    assert query(embeddings, "SELECT user_id, scope, e0, e1 FROM embeddings LIMIT 1") == [
        (user(0), "news", 1.0, 0.0)]
    room.run("compute_relevant_users", mounts=["ingest_embeddings", "ingest_segments"])
    relevant = room.outputs["compute_relevant_users"] / "relevant_users.db"
    assert query(relevant, "SELECT COUNT(*) FROM relevant_publisher_user_ids") == [(NUM_USERS,)]
    assert query(relevant, "SELECT scope, COUNT(*) FROM relevant_publisher_user_ids_by_scope "
                           "GROUP BY scope ORDER BY scope") == [("news", 1000), ("video", 999)]
    out = room.run("prepare_training_data",
                   mounts=["ingest_demographics", "ingest_segments", "ingest_embeddings",
                           "compute_relevant_users", "ingest_matching", "overlap_basic"])
    scopes = read_json(out / "scopes.json")
    assert list(scopes["scopes"]) == ["news", "video"]
    assert scopes["total_num_users_across_scopes"] == NUM_USERS
    video = scopes["scopes"]["video"]
    # Embeddings take priority: no segment or demographic columns.
    assert video["columns"] == ["user_id", "matchable", "at_0", "at_1", "at_2", "e0", "e1"]
    lines = (out / video["file"]).read_text().splitlines()
    assert len(lines) == 999 and lines[0].split(",")[:5] == [user(0), "1", "0", "0", "1"]

    out = room.run("score_users", mounts=["prepare_training_data"])
    shoppers = {r["audience_type"]: r for r in
                read_json(out / "scored_users.json")["scored_users"][0]["results"]}["shoppers"]
    assert (shoppers["num_users"], shoppers["num_audience_users_in_overlap"]) == (500, 200)
    rows = list(csv.reader(open(out / shoppers["path"], encoding="utf-8")))
    assert {r[0] for r in rows if r[2] == "0"}.issuperset(LOOKALIKES)
    assert len({r[0] for r in rows}) == len(rows)


DISTANCE_SKIPPED = "Evaluation 'DISTANCE_TO_EMBEDDING' skipped: no embedding features at hand"


def seed_embedding_rows():
    """Two scopes in which the seed users have the vector (1, 0.5) and every
    other user (0, 0.5): ordered by score, the held-out users of a scope are
    a block of seed vectors, then a block of the others."""
    return [(user(i), scope, 1.0 if i in SHOPPERS else 0.0, 0.5)
            for i in range(NUM_USERS) for scope in ("news", "video")]


def test_distance_to_embedding_is_measured_on_the_embeddings(room):
    room.run("ingest_embeddings", files={"embeddings": csv_file(seed_embedding_rows())})
    room.run("compute_relevant_users", mounts=["ingest_embeddings", "ingest_segments"])
    room.run("prepare_training_data",
             mounts=["ingest_demographics", "ingest_segments", "ingest_embeddings",
                     "compute_relevant_users", "ingest_matching", "overlap_basic"])
    room.config = dict(CONFIG, enableDebugMode=True, modelEvaluation={
        "preScopeMerge": ["DISTANCE_TO_EMBEDDING"], "postScopeMerge": ["DISTANCE_TO_EMBEDDING"]})
    out = room.run("score_users", mounts=["prepare_training_data"])
    results = read_json(out / "scored_users.json")["scored_users"][0]["results"]
    quality = next(r for r in results if r["audience_type"] == "shoppers")["model_quality"]
    distances = quality["pre_merge"]["distance_to_embedding"]
    assert [d["scope"] for d in distances] == ["news", "video"]
    # A tenth of each scope's 1000 matchable users is held out.
    for distance in distances:
        held_out = 100
        full, hundred = distance["data"]["rolling_full"], distance["data"]["rolling_hundred"]
        # With k seed users among them the mean is (k / n, 0.5); the running
        # mean stays (1, 0.5) over the first k, then is (k / (p + 1), 0.5).
        k = round(held_out * (1 - full[0]))
        assert 0 < k < held_out
        positions = [int(p) for p in np.linspace(0, held_out - 1, 100)]
        expected = [abs((1.0 if p < k else k / (p + 1)) - k / held_out) for p in positions]
        assert full == pytest.approx(expected, abs=1e-12)
        # Fewer than 100 users: the window of the last 100 holds them all.
        assert hundred == pytest.approx(expected, abs=1e-12)
    # After the merge a user may stand for several scopes: nothing to measure.
    assert quality["post_merge"] == {}
    assert DISTANCE_SKIPPED in room.stderr


def test_distance_to_embedding_is_skipped_without_embeddings(room):
    room.config = dict(CONFIG, enableDebugMode=True, modelEvaluation={
        "preScopeMerge": ["DISTANCE_TO_EMBEDDING", "ROC_CURVE"], "postScopeMerge": []})
    out = room.run("score_users", mounts=["prepare_training_data"], node="segment_scoring")
    results = read_json(out / "scored_users.json")["scored_users"][0]["results"]
    quality = next(r for r in results if r["audience_type"] == "shoppers")["model_quality"]
    assert list(quality["pre_merge"]) == ["roc_curve"]
    assert DISTANCE_SKIPPED in room.stderr


def test_reach_written_after_the_type_is_split_off(room):
    rows = [(m, "shoppers@@20" if t == "shoppers" else t) for m, t in audience_rows()]
    room.run("ingest_audiences", files={"audiences/dataset.csv": csv_file(rows)})
    room.run("ingest_matching", mounts=["ingest_audiences"],
             files={"matching": csv_file(matching_rows())})
    out = room.run("consentless_overlap_insights", mounts=INSIGHT_MOUNTS)
    audiences = read_json(out / "segments.json")["audiences"]
    assert [(a["audience_type"], a.get("reach")) for a in audiences] == [
        ("cats", None), ("dogs", None), ("shoppers", 20.0)]
    assert all(g["audience_type"] == "shoppers" for g in audiences[2]["aggregations"])


def test_debug_mode_logs_statements_but_no_values_nor_exact_counts(room):
    room.config = dict(CONFIG, enableDebugMode=True)
    logs = []
    for name, mounts, files in [
            ("ingest_audiences", [], {"audiences/dataset.csv": csv_file(audience_rows())}),
            ("compute_relevant_users", ["ingest_segments", "ingest_embeddings"], {}),
            ("overlap_basic", ["ingest_matching", "ingest_audiences", "compute_relevant_users"], {}),
            ("prepare_training_data", ["compute_relevant_users", "ingest_segments", "ingest_matching",
                                       "ingest_demographics", "ingest_embeddings", "overlap_basic"], {})]:
        room.run(name, mounts=mounts, files=files, node=name + "_debug")
        logs.append(room.stderr)
    log = "".join(logs)
    assert "Query plan:" in log and "SQL (" in log
    for value in ("m0001", "u0001", "shoppers"):
        assert value not in log
    # The overlap of each audience type and in all, the population and the
    # advertiser's rows: published noised (or to the advertiser alone).
    overlap = room.outputs["overlap_basic_debug"] / "overlap.db"
    per_type = [n for (n,) in query(overlap, "SELECT COUNT(*) FROM matched GROUP BY audience_type")]
    population = query(room.outputs["compute_relevant_users_debug"] / "relevant_users.db",
                       "SELECT COUNT(*) FROM relevant_publisher_user_ids")[0][0]
    report = read_json(room.outputs["ingest_audiences_debug"] / "report.json")["audiences"]
    exact = set(per_type) | {sum(per_type), population, report["num_ingested_rows"]}
    assert sum(per_type) == 499 and population > 0
    assert not logged_numbers(log) & exact
