"""The audience builder run scripts, each run as its container runs it (its
mounts under /input, the packed audience builder package, the room's
config.json), one after the other over a generated room."""

import importlib.util
import json
import os

import pandas as pd
import pytest

from ab_script_room import (CATS, LOOKALIKE, MUSIC_CATS, AudienceBuilderRoom, config, payload,
                            text)
from ab_script_room import parquet_dataset as parquet
from media_fixtures import (_load_packer, audience_rows, demographic_rows, matching_rows,
                            needs_spark, segment_rows)
from script_helpers import ASSETS, noised_by_hash, shipped_script
from script_rooms import NoStreams

pytestmark = needs_spark

MANIFEST = ASSETS / "media" / "vx_media_dcr_audience_builder.txt"
SCRIPTS = ASSETS / "audience_builder" / "v6"
OVERLAP_HASH = "ab0e1a" * 11
_archive = []


def archive():
    if not _archive:
        _archive.append(_load_packer().pack(MANIFEST))
    return _archive[0]


class Room(AudienceBuilderRoom):
    """A v6 room: the run scripts of assets/audience_builder/v6 and the
    packed audience builder package."""

    def shipped(self, script):
        return shipped_script(SCRIPTS / f"{script}.py"), archive()


@pytest.fixture(scope="module")
def room(tmp_path_factory, spark):
    with pytest.MonkeyPatch.context() as patch:
        built = Room(tmp_path_factory.mktemp("ab_room"), patch, NoStreams())
        built.outputs["matching_validation"] = tmp_path_factory.mktemp("m")
        parquet(["user_id", "matching_id"], matching_rows())(built.outputs["matching_validation"] / "x")
        built.outputs["matching_validation"] /= "x"
        for name, columns, rows in (("segments_validation", ["user_id", "segment"], segment_rows()),
                                    ("demographics_validation", ["user_id", "age", "gender"],
                                     demographic_rows()),
                                    ("audiences_validation", ["matching_id", "audience_type"],
                                     audience_rows())):
            folder = tmp_path_factory.mktemp(name) / "out"
            parquet(columns, rows)(folder)
            built.outputs[name] = folder
        built.ok("compute_relevant_users", ["matching_validation:ingest_matching",
                                            "segments_validation:ingest_segments"])
        # Seeded, so that the noise of the published counts is known.
        patch.setenv("RESULT_HASH_HASH", OVERLAP_HASH)
        built.ok("compute_overlap", ["matching_validation:ingest_matching",
                                     "audiences_validation:ingest_audiences"])
        patch.delenv("RESULT_HASH_HASH")
        yield built


@pytest.fixture
def ab(room, capfd):
    room.capfd = capfd
    yield room
    room.capfd = NoStreams()


def test_population_and_overlap(ab):
    relevant = pd.read_parquet(ab.outputs["compute_relevant_users"] / "relevant_users.parquet")
    # Users with a segment: all but those with i % 4 == 3 from 400 on.
    assert len(relevant) == 1000 - 150 and set(relevant.scope) == {"NO_SCOPE"}
    overlap = pd.read_parquet(ab.outputs["compute_overlap"] / "overlap.parquet")
    # u0000 holds two "shoes" matching ids and counts once.
    assert overlap.groupby("audience_type").size().to_dict() == {"cats": 150, "dogs": 149, "shoes": 400}
    metadata = json.loads((ab.outputs["compute_overlap"] / "overlap.metadata.json").read_text())
    assert sorted(metadata["audiences"]) == ["cats", "dogs", "shoes"]
    # Noised from the run's hash, per audience type: its size, then its overlap.
    # The advertiser's size counts its rows as the dataset holds them.
    rows = pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]).audience_type
    true = [n for t in ("cats", "dogs", "shoes")
            for n in (int((rows == t).sum()), int((overlap.audience_type == t).sum()))]
    published = [n for t in ("cats", "dogs", "shoes") for n in (metadata["audiences"][t]["advertiser_count"],
                                                                metadata["audiences"][t]["overlap_count"])]
    assert published == noised_by_hash(OVERLAP_HASH, true) and published != true


def test_overlap_statistics_and_default_audiences(ab):
    statistics = json.loads((ab.ok("compute_overlap_statistics", ["compute_overlap"])
                             / "overlap_statistics.json").read_text())
    assert [e["audience_type"] for e in statistics["overlap_statistics"]] == ["cats", "dogs", "shoes"]
    hidden = json.loads((ab.ok("compute_overlap_statistics", ["compute_overlap"], node="hidden_statistics",
                               settings=config(enableHideAbsoluteAudienceSizes=True))
                         / "overlap_statistics.json").read_text())
    assert all(set(e) == {"audience_type", "overlap_ratio"} for e in hidden["overlap_statistics"])

    text_out = (ab.ok("get_audiences_for_advertiser", ["compute_overlap"]) / "audiences.json").read_text()
    audiences = json.loads(text_out)
    assert list(audiences) == ["version", "advertiser_manifest_hash", "segments_manifest_hash",
                               "embeddings_manifest_hash", "demographics_manifest_hash",
                               "matching_manifest_hash", "audiences"]
    assert [a["id"] for a in audiences["audiences"]] == ["overlap-cats", "overlap-dogs", "overlap-shoes"]
    assert audiences["audiences"][0]["mutable"] == {"name": "All publisher users in cats", "status": "ready"}
    assert all(a["audience_size"] % 100 == 0 for a in audiences["audiences"])
    assert ", " in text_out and ": " in text_out
    hidden = json.loads((ab.ok("get_audiences_for_advertiser", ["compute_overlap"], node="hidden_audiences",
                               settings=config(enableHideAbsoluteAudienceSizes=True))
                         / "audiences.json").read_text())
    assert all("audience_size" not in a for a in hidden["audiences"])


def test_publisher_view(ab):
    stored = {"version": 1, "note": "é", "audiences": [
        {"id": "a", "mutable": {"status": "ready"}}, {"id": "b", "mutable": {"status": "published"}},
        {"id": "c", "mutable": {"status": "published_as_intermediate"}}]}
    out = ab.ok("get_audiences_for_publisher", files={"audiences.json": text(stored)}, script_file="view.py")
    written = (out / "audiences.json").read_text()
    assert "\\u00e9" in written
    assert [a["id"] for a in json.loads(written)["audiences"]] == ["b", "c"]
    empty = json.loads((ab.ok("get_audiences_for_publisher", node="empty_view", script_file="view.py")
                        / "audiences.json").read_text())
    assert empty["audiences"] == [] and "matching_manifest_hash" not in empty


def test_audience_user_lists_sizes_and_activation(ab):
    lists = ["compute_overlap", "segments_validation:ingest_segments",
             "demographics_validation:ingest_demographics", "compute_relevant_users"]
    out = ab.ok("create_audience_user_list", lists, {"generate_audience.json": payload("a-cats", CATS)})
    assert len(pd.read_parquet(out / "users.parquet")) == 150
    rule = ab.ok("create_audience_user_list", lists,
                 {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)},
                 node="rule_list")
    # cats are u0000..u0149; music users are i % 4 == 1, or i % 4 == 3 below 400.
    assert len(pd.read_parquet(rule / "users.parquet")) == 75
    message = ab.refused("create_audience_user_list", lists,
                         {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)},
                         node="refused_list", settings=config(enableRuleBasedAudiences=False))
    assert "Target audience is rule-based, but rule-based audiences are not allowed in this DCR" in message

    ab.outputs["create_audience_user_list"] = out
    size = ab.ok("estimate_audience_size_for_advertiser", ["create_audience_user_list"],
                 {"generate_audience.json": payload("a-cats", CATS)})
    assert json.loads((size / "audience_size.json").read_text()) == {"audience_size": 200}
    published = {"audiences": [{"id": "a-cats", "mutable": {"name": "c", "status": "published"}}]}
    refused = ab.refused("estimate_audience_size_for_publisher", ["create_audience_user_list"],
                         {"generate_audience.json": payload("a-cats", CATS)})
    assert "The requested audience is not published" in refused
    ab.ok("estimate_audience_size_for_publisher", ["create_audience_user_list"],
          {"generate_audience.json": payload("a-cats", CATS), "audiences.json": text(published)},
          node="published_size")

    activated = ab.ok("get_audience_user_list_for_advertiser", ["create_audience_user_list"],
                      {"generate_audience.json": payload("a-cats", CATS)})
    users = (activated / "audience_users.csv").read_text().split()
    assert users[:2] == ["u0000", "u0001"] and len(users) == 150
    no_remarketing = ab.refused("get_audience_user_list_for_advertiser", ["create_audience_user_list"],
                                {"generate_audience.json": payload("a-cats", CATS)}, node="no_remarketing",
                                settings=config(enableRemarketing=False))
    refusal = "Target audience is of type advertiser, but remarketing is not allowed in this DCR"
    assert refusal in no_remarketing
    # The trigger hands nothing of the list on.
    trigger = ab.ok("run_create_audience_user_list", ["create_audience_user_list"])
    assert list(trigger.iterdir()) == []



# Each size and hand-out script reads its own request and the user list of its
# own node; the publisher's refuse an unpublished audience and never hide sizes.
@pytest.mark.parametrize("kind, request_file, list_node, target, part", [
    ("", "generate_audience.json", "create_audience_user_list", "a-cats", "generate"),
    ("_lal", "lal_audience.json", "create_audience_user_list_lal", "l1", "lal"),
])
@pytest.mark.parametrize("viewer", ["advertiser", "publisher"])
def test_size_and_user_list_variants(ab, tmp_path, kind, request_file, list_node, target, part, viewer):
    made = tmp_path / "made_list"
    made.mkdir()
    pd.DataFrame({"user_id": ["u0002", "u0000", "u0001"]}).to_parquet(made / "users.parquet")
    (made / "users.metadata.json").write_text(json.dumps({"target_ref": target, "num_users": 150}))
    ab.outputs["made_list"] = made
    mounts = ["made_list:" + list_node]
    request = {request_file: payload(target, CATS, LOOKALIKE, part=part)}
    published = dict(request, **{"audiences.json": text(
        {"audiences": [{"id": target, "mutable": {"name": "c", "status": "published"}}]})})
    hidden = config(enableHideAbsoluteAudienceSizes=True)
    size_script = f"estimate_audience_size_for_{viewer}{kind}"
    list_script = f"get_audience_user_list_for_{viewer}{kind}"

    size = ab.ok(size_script, mounts, published, node="size" + kind + viewer, settings=hidden)
    expected = {"audience_size": 200 if viewer == "publisher" else None}
    assert json.loads((size / "audience_size.json").read_text()) == expected
    users = ab.ok(list_script, mounts, published, node="list" + kind + viewer)
    assert (users / "audience_users.csv").read_text().split() == ["u0000", "u0001", "u0002"]

    for script in (size_script, list_script):
        if viewer == "publisher":
            message = ab.refused(script, mounts, request, node="unpublished" + kind + viewer)
            assert "The requested audience is not published" in message
        else:
            ab.ok(script, mounts, request, node="unpublished" + kind + viewer)
    if target == "a-cats":
        message = ab.refused(list_script, mounts, published, node="no_remarketing" + kind + viewer,
                             settings=config(enableRemarketing=False))
        assert "Target audience is of type advertiser, but remarketing is not allowed in this DCR" in message


@pytest.mark.parametrize("content, message", [
    (b"u1,s,0.5,0.1\nu2,s,0.5,abc\n",
     "Row 2 of the embeddings file holds a value that is not a number in column 4"),
    (b"u1,s,0.5\nu2,s\n", "Row 2 of the embeddings file has 2 values, expected 3"),
    (b"u\xff1,s,0.5\n", "Row 1 of the embeddings file is not UTF-8 text"),
])
def test_malformed_embeddings_are_refused(ab, content, message):
    stderr = ab.refused("ingest_embeddings", files={"embeddings": lambda path: path.write_bytes(content)},
                        node="malformed_embeddings")
    assert "SafeError: " + message + "\n" in stderr and "abc" not in stderr
    written = sorted(p.name for p in ab.outputs["malformed_embeddings"].iterdir())
    assert written in ([], ["timer_report.csv"])


def test_data_attributes_and_refusals(ab):
    out = ab.ok("get_data_attributes", ["segments_validation:ingest_segments",
                                        "demographics_validation:ingest_demographics"])
    assert json.loads((out / "attributes.json").read_text()) == {
        "interest": ["music", "sports"], "age": ["18-24", "25-34"], "gender": ["f", "m"]}
    message = ab.refused("compute_insights", ["compute_overlap", "compute_relevant_users",
                                              "matching_validation:ingest_matching"])
    assert "Computation of data insights requires segments information" in message


def test_lookalike_chain_and_insights(ab):
    datasets = ["demographics_validation:ingest_demographics", "segments_validation:ingest_segments"]
    ab.ok("prepare_user_data", datasets + ["compute_relevant_users", "matching_validation:ingest_matching",
                                           "compute_overlap"])
    description = json.loads((ab.outputs["prepare_user_data"] / "training_data.json").read_text())
    assert description["encoded_audience_types"] == {"cats": "at_0", "dogs": "at_1", "shoes": "at_2"}

    # The seed list is made from the generate part of the lookalike's payloads.
    ab.ok("create_audience_user_list", ["compute_overlap", *datasets, "compute_relevant_users"],
          {"generate_audience.json": payload("l1", CATS, LOOKALIKE)}, node="seed_list")
    ab.outputs["create_audience_user_list"] = ab.outputs["seed_list"]
    scored = json.loads((ab.ok("score_users", ["create_audience_user_list", "prepare_user_data"])
                         / "scored_users.json").read_text())["scored_users"]
    assert [m["model_name"] for m in scored] == ["XGB"]
    assert [r["audience_type"] for r in scored[0]["results"]] == ["seed"]

    # The lookalike list, and a rule-based audience on it, each from the
    # "lal" part of its payloads, which leaves the seed audience out.
    lal_mounts = ["score_users", *datasets, "compute_relevant_users", "compute_overlap"]
    out = ab.ok("create_audience_user_list_lal", lal_mounts,
                {"lal_audience.json": payload("l1", CATS, LOOKALIKE, part="lal")})
    users = pd.read_parquet(out / "users.parquet").user_id
    population = scored[0]["results"][0]["publisher_population_size"]
    assert len(users) == round(population * 10 / 100)
    assert not set(users) & {f"u{i:04d}" for i in range(150)}
    music_lookalikes = {"kind": "rulebased", "id": "r-l1", "source_ref": "l1",
                        "filters": {"boolean_op": "and", "filters": [
                            {"operator": "contains_any_of", "attribute": "interest", "values": ["music"]}]}}
    rule = ab.ok("create_audience_user_list_lal", lal_mounts,
                 {"lal_audience.json": payload("r-l1", CATS, LOOKALIKE, music_lookalikes, part="lal")},
                 node="rule_on_lookalike")
    music = {u for u in users if int(u[1:]) % 4 == 1 or (int(u[1:]) % 4 == 3 and int(u[1:]) < 400)}
    assert music and set(pd.read_parquet(rule / "users.parquet").user_id) == music

    statistics = json.loads((ab.ok("get_lookalike_audience_statistics_id", ["score_users"])
                             / "lookalike_statistics.json").read_text())
    assert statistics["statistics"][0]["publisher_population_size"] == population

    evaluation = ["compute_overlap", "prepare_user_data"]
    # CI installs the Howso engine (tests/scripts_requirements.txt), so there
    # its model is trained and scored for real; a missing engine fails there.
    if importlib.util.find_spec("howso") is None and not os.environ.get("CI"):
        refused = ab.refused("score_users_for_model_evaluation", evaluation)
        assert "The model type HOWSO needs the package howso-engine, which this environment lacks" in refused
    else:
        out = ab.ok("score_users_for_model_evaluation", evaluation)
        models = json.loads((out / "scored_users.json").read_text())["scored_users"]
        assert [m["model_name"] for m in models] == ["XGB", "LOGIT", "KNN", "HOWSO"]
        ab.outputs["score_users_for_model_evaluation"] = out
        report = json.loads((ab.ok("retrieve_model_quality_report", ["score_users_for_model_evaluation"])
                             / "model_quality.json").read_text())
        roc = report["reports_by_model"][3]["reports_by_audience"][0]["model_quality"]["post_merge"]
        assert list(roc) == ["roc_curve"]

    insights = json.loads((ab.ok("compute_insights", ["compute_relevant_users", "compute_overlap",
                                                      "matching_validation:ingest_matching", *datasets])
                           / "segments.json").read_text())
    assert [a["audience_type"] for a in insights["audiences"]] == ["cats", "dogs", "shoes"]
