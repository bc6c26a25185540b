"""A media insights room on the SQLite engine (v3) and one on Spark (v4),
compiled by the module and run node by node as their containers run, given
the same participant files whose values hold line breaks and quotes: both
publish the overlap and the segment names that the files hold as Python's
csv module reads them."""

import csv
import json

import _tzr_py as m
import pandas as pd
import pytest
from media_fixtures import needs_spark
from room_helpers import create_form, read_room
from script_helpers import noised_by_hash, read_json
from script_rooms import CompiledRoom, NoStreams, compiled_nodes

pytestmark = needs_spark

RESULT_HASH = "5eed1e55" * 8
SWITCHES = ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting",
            "enableDataPartner", "hideAbsoluteValuesFromInsights", "enableExclusionTargeting"]
NUM_USERS = 1000


def user(i):
    return f"u{i:04d}"


def room_files():
    """Publisher users u0000..u0999 holding m<i>; users 800 to 899 also hold
    an id with a line break in it ("n<i>@x.com", line feed, "q<i>@x.com"),
    users 400 to 549 an id with a quote in it (m"<i>). Segments: "sports"
    for even users, 'say "hi"' for odd ones, and a segment with a line
    break for users below 300. The advertiser's "shoes" holds m0000..m0399,
    the first lines of the ids with a line break (the id of no user) and
    the ids with a quote: an overlap of 550; "cats" m0500..m0699."""
    matching = [(user(i), f"m{i:04d}") for i in range(NUM_USERS)]
    matching += [(user(i), f"n{i:04d}@x.com\nq{i:04d}@x.com") for i in range(800, 900)]
    matching += [(user(i), f'm"{i:04d}') for i in range(400, 550)]
    segments = [(user(i), "sports" if i % 2 == 0 else 'say "hi"') for i in range(NUM_USERS)]
    segments += [(user(i), "two\nlines") for i in range(300)]
    demographics = [(user(i), "18-24" if i % 2 else "25-34", "f" if i < 500 else "m")
                    for i in range(NUM_USERS)]
    shoes = ([f"m{i:04d}" for i in range(400)] + [f"n{i:04d}@x.com" for i in range(800, 900)]
             + [f'm"{i:04d}' for i in range(400, 550)])
    audiences = [(i, "shoes") for i in shoes] + [(f"m{i:04d}", "cats") for i in range(500, 700)]
    return {"matching": matching, "segments": segments, "demographics": demographics,
            "audiences": audiences}


def expected_overlap(files):
    """overlap.json as the rooms publish it: per audience type (in order) its
    distinct ids and its matched users, noised in that order by the result
    hash; an overlap under 150 shows as 0, and none above its audience."""
    users_of = {}
    for user_id, matching_id in files["matching"]:
        users_of.setdefault(matching_id, set()).add(user_id)
    ids = {}
    for matching_id, audience_type in files["audiences"]:
        ids.setdefault(audience_type, set()).add(matching_id)
    types = sorted(ids)
    sizes = [v for t in types for v in (len(ids[t]),
                                        len(set().union(*(users_of.get(i, set()) for i in ids[t]))))]
    draws = noised_by_hash(RESULT_HASH, sizes)
    statistics = []
    for index, audience_type in enumerate(types):
        advertiser, overlap = draws[2 * index], draws[2 * index + 1]
        statistics.append({"audience_type": audience_type, "advertiser_size": advertiser,
                           "overlap_size": 0 if overlap < 150 else min(overlap, advertiser)})
    return {"overlap_statistics": statistics}


def _csv(rows):
    def write(path):
        with open(path, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(rows)
    return write


def _parquet(rows):
    def write(path):
        path.mkdir(parents=True)
        pd.DataFrame(rows, columns=["matching_id", "audience_type"]).to_parquet(
            path / "dataset.parquet")
    return write


def run_room(pb, version, base, files):
    """A media insights room of `version`, compiled by the module, run up to
    its overlap statistics and insights; the output folders by node."""
    record = create_form("Campaign room", SWITCHES, {"enableInsights": True})
    document = m.create_media_insights_dcr_serialized(json.dumps({f"v{version}": record}))
    room = read_room(pb, m.compile_media_insights_dcr_serialized(document))
    statics, containers = compiled_nodes(pb, room)
    with pytest.MonkeyPatch.context() as patch:
        runner = CompiledRoom(base, statics, containers, patch, NoStreams(),
                              env={"RESULT_HASH_HASH": RESULT_HASH})
        # The audiences as their validation writes them: CSV before v4,
        # Parquet from v4 on.
        validated = ({"audiences/dataset.csv": _csv(files["audiences"])} if version < 4 else
                     {"audiences": _parquet(files["audiences"])})
        runner.run("ingest_audiences", files=validated)
        runner.run("ingest_matching", files={"matching": _csv(files["matching"])})
        runner.run("ingest_segments", files={"segments": _csv(files["segments"])})
        runner.run("ingest_demographics", files={"demographics": _csv(files["demographics"])})
        runner.run("ingest_embeddings")
        for node in ("compute_relevant_users", "overlap_basic", "compute_overlap_statistics",
                     "compute_insights"):
            runner.run(node)
    return runner.outputs


@pytest.fixture(scope="module")
def rooms(pb, tmp_path_factory, spark):
    files = room_files()
    return files, {version: run_room(pb, version, tmp_path_factory.mktemp(f"v{version}"), files)
                   for version in (3, 4)}


def test_sqlite_and_spark_rooms_publish_the_same_overlap(rooms):
    files, outputs = rooms
    expected = expected_overlap(files)
    # The ids with a line break match nothing, those with a quote match
    # their users: shoes overlaps users 0 to 549, cats users 500 to 699.
    assert [s["overlap_size"] for s in expected["overlap_statistics"]] == [
        pytest.approx(200, abs=50), pytest.approx(550, abs=50)]
    for version in (3, 4):
        assert read_json(outputs[version]["compute_overlap_statistics"] / "overlap.json") == expected


def test_sqlite_and_spark_rooms_publish_the_same_segment_names(rooms):
    _, outputs = rooms
    names = {}
    for version in (3, 4):
        insights = read_json(outputs[version]["compute_insights"] / "segments.json")
        names[version] = {row[0] for audience in insights["audiences"]
                          for aggregation in audience["aggregations"]
                          if aggregation["columns"][0] == "interest" for row in aggregation["rows"]}
    assert names[3] == names[4] == {"sports", 'say "hi"', "two\nlines"}
