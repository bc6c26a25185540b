"""The working files of the SQLite scoring (the training data of each scope,
the scored users of each audience) hand on every user id that the ingestion
reads: a carriage return, line feeds, quotes, commas, spaces at either end,
an empty id; the insights of the lookalike lists read each id of a list as
it was written. A room whose matching file holds one id with a carriage return
among a thousand scores all of them, and its lookalike lists then follow
the list rules: a list that would hold that id is refused, the others are
written.

The room is the generated one of test_lal_run_scripts (publisher users
u0000..u0999; the "shoppers" seed is m0000..m0199, all of them "gadgets"
users, as are u0200..u0299), with user 99 named "u<CR>0099", run as three
kinds of room compiled by the module: media insights v3 on SQLite,
lookalike compute v3 and the legacy lookalike room v1."""

import json
import pathlib
import sqlite3
import sys
import types

import _tzr_py as m
import pandas as pd
import pytest
from room_helpers import create_form

from media_fixtures import _forget_package, write_csv
from script_helpers import ASSETS, DOUBLES, read_json
from script_rooms import room_run_up_to
from test_lal_run_scripts import audience_rows, matching_rows, segment_rows
from test_media_insights_csv_files import SWITCHES

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "lookalike_media"))
from lal_documents import create_form as lookalike_form
from lal_documents import legacy_room

CR_ID = "u\r0099"
NUM_USERS = 1000


def renamed(rows):
    """The rows with user u0099 named CR_ID."""
    return [tuple(CR_ID if value == "u0099" else value for value in row) for row in rows]


def user(i):
    return CR_ID if i == 99 else f"u{i:04d}"


SEED = {user(i) for i in range(200)}
LOOKALIKES = {user(i) for i in range(200, 300)}

# The first list leaves the seed out and so holds no CR_ID; the second holds
# the first 300 users, the seed among them.
WITHOUT_SEED = {"audience_type": "shoppers", "activation_type": "lookalike", "reach": 10,
                "exclude_seed_audience": True, "is_published": True}
WITH_SEED = {"audience_type": "shoppers", "activation_type": "lookalike", "reach": 30,
             "exclude_seed_audience": False, "is_published": True}


# The package as read from the source tree -------------------------------------------


@pytest.fixture
def tree_package(monkeypatch):
    _forget_package()
    monkeypatch.syspath_prepend(str(DOUBLES))
    monkeypatch.syspath_prepend(str(ASSETS / "media"))
    from vx_media_dcr.common.paths import NodePaths
    from vx_media_dcr.common.user_lists import write_user_ids
    from vx_media_dcr.sqlite import insights, scoring

    yield types.SimpleNamespace(scoring=scoring, insights=insights, NodePaths=NodePaths,
                                write_user_ids=write_user_ids)
    _forget_package()


# Each id as a participant's CSV file can hold it and the ingestion reads it.
ODD_IDS = ["u\r1", "u\n2", "u\r\n3", "\r", "u\r", 'u"4', '"u5"', "u,6", " u7", "u8 ", "",
           "NA", "N/A", "null", "nan", "007", "1e3", "#u9", "u\\10", "u\t11", "\u00fc12"]


def test_scored_users_file_gives_back_every_id(tree_package, tmp_path):
    scoring = tree_package.scoring
    ids = ["u0001"] + ODD_IDS
    kept = pd.DataFrame({"user_id": ids, "score": [1 - i / 64 for i in range(len(ids))],
                         "at_0": [i % 2 for i in range(len(ids))]})
    scoring.write_scored_users_file(str(tmp_path / "scored.csv"), kept, "at_0")
    # An ordinary id is written as before: the id, the score, in_overlap.
    assert (tmp_path / "scored.csv").read_bytes().startswith(b"u0001,1.0,0\nu\r1,0.984375,1\n")
    back = scoring.read_scored_users_file(str(tmp_path), {"path": "scored.csv"})
    assert back["user_id"].tolist() == ids
    assert back["score"].tolist() == kept["score"].tolist()
    assert back["in_overlap"].tolist() == kept["at_0"].tolist()


def test_modelled_insights_read_each_list_id_as_written(tree_package, tmp_path):
    """The insights of the lookalike lists take each line of a list for one
    id as it is: spaces at either end and an empty id are part of it."""
    ids = ["u1", " u2", "u3 ", "  ", "", "u\t4\t", "u5"]
    tree_package.write_user_ids(str(tmp_path / "users_0.csv"), ids)
    (tmp_path / "activated_audience_users.json").write_text(json.dumps({"activated_audiences": [
        {"audience_type": "shoppers", "reach": 10, "num_users": 7, "users_file": "users_0.csv"}]}))
    db_path = tmp_path / "db.db"
    tree_package.insights.prepare_advertiser_data_for_created_audiences(
        str(db_path), tree_package.NodePaths(output_dir=str(tmp_path)), str(tmp_path),
        str(tmp_path / "activated_audience_users.json"))
    with sqlite3.connect(db_path) as db:
        assert db.execute("SELECT audience, user_id, match_key FROM matched ORDER BY rowid"
                          ).fetchall() == [(0, u, u) for u in ids]


# Three kinds of room compiled by the module -----------------------------------------


def media_insights_v3():
    record = create_form("Lookalike ids", SWITCHES, {"enableLookalike": True})
    document = m.create_media_insights_dcr_serialized(json.dumps({"v3": record}))
    return m.compile_media_insights_dcr_serialized(document)


def lookalike_room(document):
    created = m.create_lookalike_media_data_room_serialized(json.dumps(document))
    return m.compile_lookalike_media_data_room_serialized(created)


DATASETS = {"audiences/dataset.csv": audience_rows(), "matching": renamed(matching_rows()),
            "segments": renamed(segment_rows())}

# The nodes of a v3 room up to its scored users, each with the datasets it reads.
SCORING_V3 = [
    ("ingest_audiences", ["audiences/dataset.csv"]), ("ingest_matching", ["matching"]),
    ("ingest_segments", ["segments"]), ("ingest_demographics", []), ("ingest_embeddings", []),
    ("compute_relevant_users", []), ("overlap_basic", []), ("prepare_training_data", []),
    ("score_users", []),
]

# Per kind: the compiled room, the nodes up to the scored users (each with
# the datasets it reads) and the node that writes the lookalike lists.
KINDS = {
    "media-insights-v3": (
        media_insights_v3,
        SCORING_V3,
        "persist_lookalike_audience_users"),
    "lookalike-v3": (
        lambda: lookalike_room({"v3": {"v3": lookalike_form()}}),
        SCORING_V3,
        "create_activated_audiences"),
    "legacy-lookalike-v1": (
        lambda: lookalike_room({"v1": legacy_room()}),
        [("ingest_segments", ["segments"]), ("ingest_demographics", []),
         ("ingest_embeddings", []),
         ("ingest_matching_info", ["audiences/dataset.csv", "matching"]),
         ("compute_relevant_users", []), ("overlap_basic", []), ("score_users", [])],
        "create_activated_audiences"),
}


def csv_file(rows):
    return lambda path: write_csv(path, rows)


def activation(*entries):
    document = {"advertiser_manifest_hash": None, "activated_audiences": list(entries)}
    return {"activated_audiences.json": lambda path: path.write_text(json.dumps(document))}


@pytest.fixture(scope="module", params=list(KINDS))
def scored(request, pb, tmp_path_factory):
    """The room of one kind, run up to its scored users."""
    compile_room, nodes, lists_node = KINDS[request.param]
    with room_run_up_to(pb, tmp_path_factory.mktemp(request.param), compile_room(), nodes,
                        lambda name: csv_file(DATASETS[name]),
                        env={"RESULT_HASH_HASH": "5eed0099" * 8}) as room:
        room.lists_node = lists_node
        yield room


@pytest.fixture
def room(scored, tmp_path, monkeypatch, capfd):
    return scored.continued(tmp_path, monkeypatch, capfd)


def scored_rows(path):
    """(id, score, in_overlap) per row of a scored-users file; only a line
    feed ends a row, and the ids of this room hold no comma or quote."""
    rows = []
    for line in path.read_bytes().decode("utf-8").split("\n")[:-1]:
        user_id, score, in_overlap = line.rsplit(",", 2)
        rows.append((user_id, float(score), int(in_overlap)))
    return rows


def test_scoring_keeps_the_id_with_a_carriage_return(room):
    out = room.outputs["score_users"]
    results = {r["audience_type"]: r
               for r in read_json(out / "scored_users.json")["scored_users"][0]["results"]}
    shoppers = results["shoppers"]
    # The first 300 users (30 % of 1000) are the 300 gadget users; the 200
    # seed users among them are made up by as many others.
    assert (shoppers["num_users"], shoppers["num_audience_users_in_overlap"],
            shoppers["publisher_population_size"]) == (500, 200, NUM_USERS)
    rows = scored_rows(out / shoppers["path"])
    assert len(rows) == 500
    assert {u for u, _, in_overlap in rows if in_overlap == 1} == SEED
    assert [u for u, _, _ in rows].count(CR_ID) == 1
    assert {u for u, _, in_overlap in rows[:300] if in_overlap == 0} == LOOKALIKES


def test_lists_without_the_id_are_written(room):
    out = room.run(room.lists_node, files=activation(WITHOUT_SEED), name="lists_without_seed")
    assert json.loads((out / "activated_audience_users.json").read_text()) == {
        "activated_audiences": [{"audience_type": "shoppers", "reach": 10, "num_users": 100,
                                 "users_file": "users_0.csv"}]}
    written = (out / "users_0.csv").read_bytes()
    assert written.endswith(b"\n") and b"\r" not in written
    lines = written.decode("utf-8").split("\n")[:-1]
    assert len(lines) == 100 and set(lines) == LOOKALIKES


def test_a_list_with_the_id_is_refused(room):
    stderr = room.fails(room.lists_node, files=activation(WITHOUT_SEED, WITH_SEED))
    assert ("SafeError: A user id for the list 'users_1.csv' holds a line break, which a list "
            "of one id a line cannot hold\n") in stderr
    assert "0099" not in stderr
    # the list written before the refused one goes too, and no index is left
    out = room.base / (room.lists_node + "_failing") / "output"
    assert sorted(p.name for p in out.iterdir()) == ["timer_report.csv"]
