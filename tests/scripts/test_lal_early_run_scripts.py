"""The run scripts of the lookalike rooms before the configuration file
(compute v0 and the legacy rooms v0 to v2), taken with their package archive
from rooms the module compiles and run as their containers run them: each
node in a root of its own, with its mounts under /input. Two graphs are run
over the generated room of test_lal_run_scripts: the one that ingests the
audiences on their own (compute v0, legacy v2) and the one that ingests them
with the matching data (legacy v0, v1). The values are checked against a
computation of their own from the generated rows."""

import csv
import json
import pathlib
import sqlite3
import sys

import _tzr_py as m
import pytest
from media_fixtures import user, write_csv
from script_helpers import read_json, run_python
from script_rooms import CompiledRoom, NoStreams
from script_rooms import compiled_nodes as room_nodes
from validation_fixtures import VALIDATE, Paths
from test_lal_run_scripts import (
    ACTIVATION,
    LOOKALIKES,
    NUM_USERS,
    SHOPPERS,
    audience_rows,
    demographic_rows,
    matching_rows,
    segment_rows,
)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "lookalike_media"))
from lal_documents import legacy_room, read_room, v0_create_form

DOCUMENTS = {
    "compute-v0": {"v3": {"v0": v0_create_form()}},
    "legacy-v0": {"v0": legacy_room()},
    "legacy-v1": {"v1": legacy_room()},
    "legacy-v2": {"v2": legacy_room()},
}


def compiled_nodes(pb, which):
    """Every node of the compiled room: static contents by id, and the
    containers' mount points, script files and package archive."""
    document = m.create_lookalike_media_data_room_serialized(json.dumps(DOCUMENTS[which]))
    return room_nodes(pb, read_room(pb, m.compile_lookalike_media_data_room_serialized(document)))


def csv_file(rows):
    return lambda path: write_csv(path, rows)


def json_file(value):
    return lambda path: path.write_text(json.dumps(value))


def build(room, own_audiences):
    room.run("ingest_segments", files={"segments": csv_file(segment_rows())})
    room.run("ingest_demographics", files={"demographics": csv_file(demographic_rows())})
    room.run("ingest_embeddings")
    audiences = {"audiences/dataset.csv": csv_file(audience_rows())}
    matching = {"matching": csv_file(matching_rows())}
    if own_audiences:
        room.run("ingest_audiences", files=audiences)
        room.run("ingest_matching", files=matching)
    else:
        room.run("ingest_matching_info", files={**audiences, **matching})
    for node in ["compute_relevant_users", "overlap_basic", "score_users"]:
        room.run(node)
    room.run("create_activated_audiences",
             files={"activated_audiences.json": json_file(ACTIVATION)})


@pytest.fixture(scope="module", params=["compute-v0", "legacy-v0", "legacy-v1"])
def built(request, pb, tmp_path_factory):
    statics, containers = compiled_nodes(pb, request.param)
    with pytest.MonkeyPatch.context() as patch:
        room = CompiledRoom(tmp_path_factory.mktemp(request.param), statics, containers, patch,
                    NoStreams())
        build(room, request.param == "compute-v0")
        room.which = request.param
        yield room


@pytest.fixture
def room(built, tmp_path, monkeypatch, capfd):
    return built.continued(tmp_path, monkeypatch, capfd)


def query(path, statement):
    with sqlite3.connect(path) as db:
        return db.execute(statement).fetchall()


# Independent figures of the generated room ----------------------------------------

def advertiser_types():
    types = {}
    for matching_id, audience_type in audience_rows():
        types.setdefault(audience_type, set()).add(matching_id)
    return types


def expected_overlap():
    """Distinct publisher users per audience type whose matching id the
    advertiser uploaded for that type."""
    users_of = {}
    for user_id, matching_id in matching_rows():
        users_of.setdefault(matching_id, set()).add(user_id)
    return {t: len(set().union(*(users_of.get(i, set()) for i in ids)))
            for t, ids in advertiser_types().items()}


def segment_users():
    users = {}
    for user_id, segment in segment_rows():
        users.setdefault(segment, set()).add(user_id)
    return users


def rounded(count, to=100):
    """The multiple of `to` nearest to `count`, halves up."""
    return (count + to // 2) // to * to


def statistics_threshold(which):
    """The overlap under which an audience gets no statistics: legacy v0
    sets none."""
    return 0 if which == "legacy-v0" else 150


def expected_interest_rows(audience_users):
    """Rows of the "interest" aggregation, counts rounded to 100 and floats
    to 3 places; segments under 100 users after rounding are dropped."""
    rows = []
    overlap = len(audience_users)
    for segment, members in sorted(segment_users().items()):
        in_overlap = len(members & audience_users)
        if rounded(in_overlap) < 100:
            continue
        share_overlap = rounded(in_overlap) / rounded(overlap)
        share_all = rounded(len(members)) / rounded(NUM_USERS)
        rows.append([segment, round(share_overlap / share_all, 3), round(share_overlap, 3),
                     round(share_all, 3), rounded(len(members)), rounded(in_overlap)])
    return rows


# Ingestion and overlap -----------------------------------------------------------------

def test_overlap_matches_each_user_once_per_type(room):
    where = "ingest_matching" if room.which == "compute-v0" else "ingest_matching_info"
    assert (room.outputs[where] / "matching.db").exists()
    overlap = room.outputs["overlap_basic"] / "overlap.db"
    counts = dict(query(overlap, "SELECT t.audience_type, COUNT(DISTINCT m.user_id) "
                                 "FROM matched m JOIN audience_type_map t "
                                 "ON t.code = m.audience_type GROUP BY t.audience_type"))
    assert counts == expected_overlap()


def test_legacy_v0_writes_the_rounded_overlap_sizes(room):
    written = room.outputs["overlap_basic"] / "overlap.json"
    if room.which != "legacy-v0":
        assert not written.exists()
        return
    # The advertiser's distinct ids and the matched users of each type,
    # rounded to 100, halves up: shoppers 220 and 200, cats 150 and 150,
    # dogs 149 and 149.
    assert written.read_text() == (
        '{"audience_types": ['
        '{"audience_type": "cats", "advertiser_size": 200, "overlap_size": 200}, '
        '{"audience_type": "dogs", "advertiser_size": 100, "overlap_size": 100}, '
        '{"audience_type": "shoppers", "advertiser_size": 200, "overlap_size": 200}]}')
    overlap = expected_overlap()
    assert [(e["audience_type"], e["advertiser_size"], e["overlap_size"])
            for e in read_json(written)["audience_types"]] == [
        (t, rounded(len(ids)), rounded(overlap[t])) for t, ids in sorted(advertiser_types().items())]


def test_optional_datasets_absent_leave_empty_outputs(room):
    assert list(room.outputs["ingest_embeddings"].iterdir()) == []
    out = room.run("ingest_demographics", files={"demographics": lambda p: p.write_text("")},
                   name="empty_demographics")
    assert list(out.iterdir()) == []


def test_malformed_matching_is_refused_safely(room):
    node = "ingest_matching" if room.which == "compute-v0" else "ingest_matching_info"
    files = {"matching": lambda p: p.write_bytes(b"u1,m1\nu2\n")}
    if node == "ingest_matching_info":
        files["audiences/dataset.csv"] = csv_file(audience_rows())
    stderr = room.fails(node, files=files)
    assert "SafeError: Row 2 of the matching file has 1 values, expected 2\n" in stderr
    assert "u2" not in stderr


def test_an_over_long_value_is_refused_safely(room):
    content = "u1,18-24,f\nu2," + "x" * 131073 + ",f\n"
    stderr = room.fails("ingest_demographics", files={"demographics": lambda p: p.write_text(content)})
    assert "SafeError: Row 2 of the demographics file holds a value longer than 131072 characters\n" in stderr
    assert "UnsafeError" not in stderr and "xxx" not in stderr


def _without_matching_users(room):
    """The matching data replaced by an empty file: no user of the seed
    audiences can be matched."""
    node = "ingest_matching" if room.which == "compute-v0" else "ingest_matching_info"
    files = {"matching": lambda p: p.write_bytes(b"")}
    if node == "ingest_matching_info":
        files["audiences/dataset.csv"] = csv_file(audience_rows())
    room.run(node, files=files)


def _without_segments(room):
    del room.outputs["ingest_segments"]


def _without_relevant_users(room):
    del room.outputs["compute_relevant_users"]


@pytest.mark.parametrize("node, break_room, message", [
    # Each of these nodes works in "db.db" in its output folder.
    ("score_users", _without_matching_users,
     "Not enough users in seed audience to create holdout test set"),
    ("consentless_overlap_insights", _without_segments,
     "Computation of data insights requires segments information"),
    ("modelled_audience_insights", _without_segments,
     "Computation of data insights requires segments information"),
    # These fail once their output database is open.
    ("compute_relevant_users", _without_segments,
     "Computing the population of publisher users requires either segments or embeddings "
     "information"),
    ("overlap_basic", _without_relevant_users, None),
])
def test_a_failing_node_leaves_no_working_database(room, node, break_room, message):
    # A failure leaves only the timer report in the output folder, as a run
    # that goes through does with its working database.
    break_room(room)
    stderr = room.fails(node)
    if message is not None:
        assert f"SafeError: {message}\n" in stderr
    assert sorted(p.name for p in (room.base / f"{node}_failing" / "output").iterdir()) == [
        "timer_report.csv"]


@pytest.mark.parametrize("which", ["legacy-v0", "legacy-v1"])
def test_audiences_of_one_column_get_a_validation_report(pb, tmp_path, which):
    """The validation of these rooms checks the (matching id, audience type)
    key for duplicates: a file without the second column is reported, not a
    crash of the check."""
    statics, containers = compiled_nodes(pb, which)
    root = tmp_path / "root"
    for sub in ("input", "output", "tmp", "bin"):
        (root / sub).mkdir(parents=True)
    script = root / "input" / "run_validation.py"
    script.write_bytes(statics["__validation_script"])
    paths = Paths(root)
    data = "m0001\nm0002\nm0001\n"
    paths.write(data, json.loads(statics["audiences_validation_config"]))
    # The image's validator: native, or the WebAssembly one behind wasmtime.
    option = containers["audiences_validation"][1][6]
    program = VALIDATE
    if option == "--wasm":
        program = root / "bin" / "validate.wasm"
        program.write_text("(module)")
    result = run_python(script, root, paths.args(option, program))
    assert result.returncode == 0, result.stderr
    assert "Traceback" not in result.stderr
    report = paths.report_json()["report"]
    assert report["outcome"] == "FAILED"
    assert [(e["code"], e["row"]) for e in report["schema"]["recordedErrors"]] == [
        ("NOT_ENOUGH_COLUMNS_PROVIDED", row) for row in range(3)]
    # The missing audience types read as empty, and empty cells are equal:
    # the repeated id is a repeated key.
    assert report["uniqueness"] == {"numErrorsTotal": 1, "recordedErrors": [
        {"code": "DUPLICATE_KEY", "location": {"row": 2, "columns": [0, 1]}}]}
    assert paths.output.read_text() == data


# Insights --------------------------------------------------------------------------

def test_consentless_insights(room):
    out = room.run("consentless_overlap_insights")
    assert not (out / "db.db").exists()
    insights = read_json(out / "segments.json")
    audiences = {a["audience_type"]: a for a in insights["audiences"]}
    assert sorted(audiences) == sorted(advertiser_types())
    assert insights["total_publisher"] == rounded(NUM_USERS)
    overlap = expected_overlap()
    seeds = {"shoppers": {user(i) for i in SHOPPERS}, "cats": {user(i) for i in range(500, 650)}}
    for audience_type, members in seeds.items():
        assert overlap[audience_type] == len(members) >= 150
        interest = next(a for a in audiences[audience_type]["aggregations"]
                        if a["columns"][0] == "interest" and len(a["columns"]) == 6)
        assert interest["rows"] == expected_interest_rows(members), audience_type
    # "dogs" overlaps 149 users: under the 150 of the statistics, no rows,
    # but in legacy v0, which sets no such threshold.
    assert overlap["dogs"] == 149
    if statistics_threshold(room.which) > overlap["dogs"]:
        assert all(a["rows"] == [] for a in audiences["dogs"]["aggregations"])
    else:
        interest = next(a for a in audiences["dogs"]["aggregations"]
                        if a["columns"][0] == "interest" and len(a["columns"]) == 6)
        assert interest["rows"] == expected_interest_rows({user(i) for i in range(700, 849)})
        assert interest["rows"] != []


def test_modelled_insights_of_the_activated_lists(room):
    out = room.run("modelled_audience_insights")
    insights = read_json(out / "segments.json")
    assert [(a["audience_type"], a["reach"]) for a in insights["audiences"]] == [
        ("shoppers", 10), ("shoppers", 30)]
    small, large = insights["audiences"]

    def interest(audience):
        return next(a for a in audience["aggregations"]
                    if a["columns"][0] == "interest" and len(a["columns"]) == 6)

    # The reach-10 list (100 users) is under the threshold of 150, which
    # legacy v0 does not set.
    if statistics_threshold(room.which) > len(LOOKALIKES):
        assert all(a["rows"] == [] for a in small["aggregations"])
    else:
        assert interest(small)["rows"] == expected_interest_rows(LOOKALIKES)
        assert interest(small)["rows"] != []
    assert interest(large)["rows"] == expected_interest_rows({user(i) for i in range(300)})
    view = room.run("modelled_audience_insights_view",
                    files={"activated_audiences.json": json_file(ACTIVATION)})
    assert read_json(view / "segments.json") == {"audiences": [small]}


# Scoring, activation, sizes, download ---------------------------------------------

def test_scoring_ranks_the_seeded_lookalikes_first(room):
    out = room.outputs["score_users"]
    assert not (out / "db.db").exists()
    scored = read_json(out / "scored_users.json")["scored_users"]
    results = {r["audience_type"]: r for r in scored[0]["results"]}
    assert sorted(results) == sorted(advertiser_types())
    shoppers = results["shoppers"]
    with open(out / shoppers["path"], encoding="utf-8") as f:
        rows = list(csv.reader(f))
    scores = [float(r[1]) for r in rows]
    assert scores == sorted(scores, reverse=True)
    assert {r[0] for r in rows if r[2] == "1"} == {user(i) for i in SHOPPERS}
    outside = [r[0] for r in rows if r[2] == "0"]
    assert set(outside[:len(LOOKALIKES)]) == LOOKALIKES


def test_activated_lists_and_sizes(room):
    out = room.outputs["create_activated_audiences"]
    index = read_json(out / "activated_audience_users.json")["activated_audiences"]
    assert [(e["audience_type"], e["reach"]) for e in index] == [("shoppers", 10), ("shoppers", 30)]
    lists = [set((out / e["users_file"]).read_text().splitlines()) for e in index]
    # Reach r % of the 1000 users: the first 10 r scored users; without the
    # seed for the first entry, with it for the second.
    assert lists == [LOOKALIKES, {user(i) for i in range(300)}]
    sizes = room.run("compute_audience_sizes")
    by_type = {a["audience_type"]: a["audience_sizes"]
               for a in read_json(sizes / "audience_sizes.json")["audience_sizes"]}
    # One size per whole percent of the population that the scored users
    # outside the seed can serve.
    scored = read_json(room.outputs["score_users"] / "scored_users.json")["scored_users"][0]
    shoppers = next(r for r in scored["results"] if r["audience_type"] == "shoppers")
    outside = shoppers["num_users"] - shoppers["num_audience_users_in_overlap"]
    assert shoppers["num_audience_users_in_overlap"] == len(SHOPPERS)
    assert by_type["shoppers"] == [{"reach": r, "size": NUM_USERS * r // 100}
                                   for r in range(1, outside * 100 // NUM_USERS + 1)]


def test_views_of_the_activated_audiences(room):
    everything = room.run("view_activated_audiences",
                          files={"activated_audiences.json": json_file(ACTIVATION)})
    assert read_json(everything / "activated_audiences.json") == ACTIVATION
    published = room.run("view_published_activated_audiences",
                         files={"activated_audiences.json": json_file(ACTIVATION)})
    assert read_json(published / "activated_audiences.json") == {
        "advertiser_manifest_hash": ACTIVATION["advertiser_manifest_hash"],
        "activated_audiences": [e for e in ACTIVATION["activated_audiences"]
                                if e.get("is_published") is True]}
    empty = room.run("view_published_activated_audiences", name="no_activation")
    assert read_json(empty / "activated_audiences.json") == {
        "advertiser_manifest_hash": None, "activated_audiences": []}


def test_publisher_downloads_a_published_list(room):
    files = {"activated_audiences.json": json_file(ACTIVATION),
             "requested_audience.json": json_file({"audienceType": "shoppers", "reach": 10})}
    out = room.run("get_lookalike_audience", files=files)
    assert set((out / "audience_users.csv").read_text().splitlines()) == LOOKALIKES


@pytest.mark.parametrize("requested", [{"audienceType": "shoppers", "reach": 30},
                                       {"audienceType": "cats", "reach": 10}])
def test_unpublished_pairs_are_refused(room, requested):
    files = {"activated_audiences.json": json_file(ACTIVATION),
             "requested_audience.json": json_file(requested)}
    stderr = room.fails("get_lookalike_audience", files=files)
    assert ("SafeError: The requested (audience, reach) is not in the list of published "
            "audiences\n") in stderr
