"""The reach of an activated lookalike audience, as the node that writes the
lookalike lists reads it from the advertiser's "activated_audiences.json":
a number from 0 to 100. Any other reach (out of range, text, a JSON true or
false, NaN, null, infinite, none at all) is refused with a safe error that
names the entry's audience type and its reach, on both engines and in every
kind of room whose activation node reads the list; the list written for the
valid entry before it goes too. The reaches at the edges of the range are
written as given.

The rooms, compiled by the module, are run up to their scored users over the
generated room of test_lal_run_scripts (the "shoppers" seed is m0000..m0199,
publisher users u0000..u0999)."""

import json
import pathlib
import sys

import _tzr_py as m
import pandas as pd
import pytest
from room_helpers import create_form

from media_fixtures import needs_spark
from script_rooms import room_run_up_to
from test_lal_run_scripts import audience_rows, matching_rows, segment_rows
from test_media_insights_csv_files import SWITCHES
from test_media_run_scripts import csv_file
from test_scoring_working_files import SCORING_V3 as SCORING
from test_scoring_working_files import lookalike_room

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "lookalike_media"))
from lal_documents import create_form as lookalike_form
from lal_documents import legacy_room, v0_create_form

# The create form of media insights v0 to v2 has no exclusion targeting.
SWITCHES_V2 = [s for s in SWITCHES if s != "enableExclusionTargeting"]


def media_insights(version, switches):
    record = create_form("Lookalike reach", switches, {"enableLookalike": True})
    document = m.create_media_insights_dcr_serialized(json.dumps({f"v{version}": record}))
    return m.compile_media_insights_dcr_serialized(document)


def parquet_audiences(path):
    """The audiences as the validation of a v4 or v5 room writes them."""
    path.mkdir(parents=True)
    pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]).to_parquet(
        path / "dataset.parquet")


DATASETS = {"audiences/dataset.csv": csv_file(audience_rows()),
            "audiences": parquet_audiences,
            "matching": csv_file(matching_rows()),
            "segments": csv_file(segment_rows())}

# The nodes up to the scored users, each with the datasets it reads (SCORING:
# those of a v3 room, which v2 and compute v3 share).
SCORING_SPARK = [("ingest_audiences", ["audiences"])] + SCORING[1:]
SCORING_EARLY = [
    ("ingest_segments", ["segments"]), ("ingest_demographics", []), ("ingest_embeddings", []),
    ("ingest_audiences", ["audiences/dataset.csv"]), ("ingest_matching", ["matching"]),
    ("compute_relevant_users", []), ("overlap_basic", []), ("score_users", []),
]
SCORING_LEGACY = [
    ("ingest_segments", ["segments"]), ("ingest_demographics", []), ("ingest_embeddings", []),
    ("ingest_matching_info", ["audiences/dataset.csv", "matching"]),
    ("compute_relevant_users", []), ("overlap_basic", []), ("score_users", []),
]

MEDIA_LISTS = "persist_lookalike_audience_users"
LOOKALIKE_LISTS = "create_activated_audiences"

# Per kind: the compiled room, the nodes up to the scored users and the node
# that writes the lookalike lists.
KINDS = {
    "media-insights-v2": (lambda: media_insights(2, SWITCHES_V2), SCORING, MEDIA_LISTS),
    "media-insights-v3": (lambda: media_insights(3, SWITCHES), SCORING, MEDIA_LISTS),
    "media-insights-v5": (lambda: media_insights(5, SWITCHES), SCORING_SPARK, MEDIA_LISTS),
    "lookalike-v0": (lambda: lookalike_room({"v3": {"v0": v0_create_form()}}), SCORING_EARLY,
                     LOOKALIKE_LISTS),
    "lookalike-v3": (lambda: lookalike_room({"v3": {"v3": lookalike_form()}}), SCORING,
                     LOOKALIKE_LISTS),
    "legacy-lookalike-v1": (lambda: lookalike_room({"v1": legacy_room()}), SCORING_LEGACY,
                            LOOKALIKE_LISTS),
}
SPARK_KINDS = {"media-insights-v5"}


@pytest.fixture(scope="module", params=[
    pytest.param(kind, marks=[needs_spark] if kind in SPARK_KINDS else []) for kind in KINDS])
def scored(request, pb, tmp_path_factory):
    """The room of one kind, run up to its scored users (the Spark kinds in
    the session's one Spark session)."""
    if request.param in SPARK_KINDS:
        request.getfixturevalue("spark")
    compile_room, nodes, lists_node = KINDS[request.param]
    with room_run_up_to(pb, tmp_path_factory.mktemp(request.param), compile_room(), nodes,
                        DATASETS.__getitem__, env={"RESULT_HASH_HASH": "5eed0100" * 8}) as room:
        room.lists_node = lists_node
        yield room


@pytest.fixture
def room(scored, tmp_path, monkeypatch, capfd):
    return scored.continued(tmp_path, monkeypatch, capfd)


def entry(reach_text, exclude_seed):
    """An activated lookalike entry of "shoppers" as JSON text, its reach
    written as `reach_text` (None: no reach)."""
    reach = "" if reach_text is None else f', "reach": {reach_text}'
    return ('{"audience_type": "shoppers", "activation_type": "lookalike"' + reach
            + f', "exclude_seed_audience": {json.dumps(exclude_seed)}, "is_published": true}}')


def activation(*entries):
    """The activation list, written as text: Python's json would not write
    NaN or 1e400 as they stand."""
    text = ('{"advertiser_manifest_hash": null, "activated_audiences": ['
            + ", ".join(entries) + "]}")
    return {"activated_audiences.json": lambda path: path.write_text(text)}


RANGE = "a reach is a number from 0 to 100"


# Each reach as the list writes it, and the refusal.
REFUSALS = [
    ("101", f"The activated lookalike audience 'shoppers' has the reach 101; {RANGE}"),
    ("-1", f"The activated lookalike audience 'shoppers' has the reach -1; {RANGE}"),
    ("100.5", f"The activated lookalike audience 'shoppers' has the reach 100.5; {RANGE}"),
    ('"ten"', f"The activated lookalike audience 'shoppers' has the reach \"ten\"; {RANGE}"),
    # a number written as text is text
    ('"50"', f"The activated lookalike audience 'shoppers' has the reach \"50\"; {RANGE}"),
    # true and false are no numbers, though Python's bool is an int
    ("true", f"The activated lookalike audience 'shoppers' has the reach true; {RANGE}"),
    ("false", f"The activated lookalike audience 'shoppers' has the reach false; {RANGE}"),
    ("NaN", f"The activated lookalike audience 'shoppers' has the reach NaN; {RANGE}"),
    ("null", f"The activated lookalike audience 'shoppers' has the reach null; {RANGE}"),
    # too large for a float: read as infinity
    ("1e400", f"The activated lookalike audience 'shoppers' has the reach Infinity; {RANGE}"),
    ("-Infinity",
     f"The activated lookalike audience 'shoppers' has the reach -Infinity; {RANGE}"),
    ("[10]", f"The activated lookalike audience 'shoppers' has the reach [10]; {RANGE}"),
    (None, f"The activated lookalike audience 'shoppers' has no reach; {RANGE}"),
]


@pytest.mark.parametrize("reach_text, message", REFUSALS,
                         ids=[text or "missing" for text, _ in REFUSALS])
def test_a_reach_that_is_no_percentage_is_refused(room, reach_text, message):
    # The valid entry first: its list is written, then removed with the refusal.
    stderr = room.fails(room.lists_node, files=activation(entry("10", True),
                                                          entry(reach_text, False)))
    assert f"SafeError: {message}\n" in stderr
    assert "Traceback" not in stderr and "ValueError" not in stderr
    out = room.base / (room.lists_node + "_failing") / "output"
    assert sorted(p.name for p in out.iterdir()) == ["timer_report.csv"]


def test_reaches_at_the_edges_are_written_as_given(room):
    """0, 100, a fraction and a whole number written as a float are reaches;
    each is written to the index as the list gives it."""
    reaches = ["0", "0.5", "10.0", "100"]
    out = room.run(room.lists_node, files=activation(*(entry(r, False) for r in reaches)),
                   name="edge_reaches")
    index = (out / "activated_audience_users.json").read_text()
    rows = json.loads(index)["activated_audiences"]
    assert [(row["audience_type"], row["users_file"]) for row in rows] == [
        ("shoppers", f"users_{i}.csv") for i in range(4)]
    assert [f'"reach": {r},' for r in reaches] == [
        line.strip() for line in index.splitlines() if line.strip().startswith('"reach"')]
    lines = [(out / row["users_file"]).read_bytes().count(b"\n") for row in rows]
    assert lines == [row["num_users"] for row in rows]
    # none at 0, and more users the larger the reach
    assert lines[0] == 0 and 0 < lines[1] <= lines[2] < lines[3]
