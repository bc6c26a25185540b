"""The run scripts of audience builder rooms of compute versions v0 to v4,
each run as its container runs it (its mounts under /input, the packed
v0-v4 script package, the room's config.json) over a generated room, with
what they compute checked against the same figures worked out with pandas.

Versions v0 and v1 ingest the publisher's CSV files and the advertiser's
validated audiences in the room and read the Parquet files of that
ingestion; v2 to v4 mount the validated datasets themselves. Where the
module compiles a version, each script and the package archive are taken
from the room it compiles (with every feature on), and the script is
checked to be the source embedded under the version's key
(assets/embedded.txt); for a version it does not compile, the tests run
that source and the packed archive."""

import csv
import json
import re
import sys

import numpy as np
import pandas as pd
import pytest
from ab_script_room import CATS, LOOKALIKE, MUSIC_CATS, AudienceBuilderRoom, parquet_dataset, payload, text
from ab_script_room import config as room_config
from media_fixtures import (_load_packer, audience_rows, demographic_rows, embedding_rows, matching_rows,
                            needs_spark, segment_rows)
from script_helpers import ASSETS, REPO, noised_by_hash, shipped_script
from script_rooms import NoStreams

sys.path.insert(0, str(REPO / "tests" / "audience_builder"))
from ab_v6_documents import compile_created, elements, form, static_content

pytestmark = needs_spark

MANIFEST = ASSETS / "media" / "vx_media_dcr_audience_builder_v0_to_v4.txt"
OVERLAP_HASH = "0ce1a9" * 11
_archive = []


def archive():
    if not _archive:
        _archive.append(_load_packer().pack(MANIFEST))
    return _archive[0]


def embedded_sources():
    """key -> the source file under assets/ (framed or not) the key embeds."""
    sources = {}
    for line in (ASSETS / "embedded.txt").read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        key, path = line.split()
        for prefix in ("@generated/framed/", "@generated/"):
            path = path.removeprefix(prefix) if path.startswith(prefix) else path
        sources[key] = ASSETS / path
    return sources


SOURCES = embedded_sources()


def script_of(version, name):
    return shipped_script(SOURCES[f"audience_builder/{version}/{name}.py"])


# Every computation present: lookalikes, insights, remarketing, rule-based
# audiences, the advertiser's download and the model evaluation.
EVERY_FEATURE = {"enableDebugMode": True, "enableInsights": True, "enableLookalikeAudiences": True,
                 "enableRemarketing": True, "enableRuleBasedAudiences": True,
                 "enableAdvertiserAudienceDownload": True,
                 "modelEvaluation": {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": []}}
_compiled = {}


def compiled_room(pb, version):
    """The elements of a room of `version` that the module creates and
    compiles with every feature on, or None while the module does not
    compile that version."""
    if version not in _compiled:
        try:
            room = compile_created(pb, form(**EVERY_FEATURE), version)
        except (NotImplementedError, OSError):
            _compiled[version] = None
        else:
            _compiled[version] = elements(room)
    return _compiled[version]


def shipped_by_room(pb, version, name):
    """(run script, package archive) as the compiled room ships them for
    computation `name`, or None while the module does not compile `version`."""
    room = compiled_room(pb, version)
    if room is None:
        return None
    script = next(room[i] for i in (name + "_script.py", name + "_script") if i in room)
    return static_content(pb, script), static_content(pb, room["vx_media_dcr"])


def config(**flags):
    """These versions' config.json: lookalike audiences on unless `flags` say otherwise."""
    return room_config({"enableLookalikeAudiences": True}, **flags)


def csv_file(rows):
    def write(path):
        with open(path, "w", newline="", encoding="utf-8") as f:
            csv.writer(f).writerows(rows)
    return write


ADVERTISER_REFUSAL = "Target audience is of type advertiser, but remarketing is not allowed in this DCR"
RULE_REFUSAL = "Target audience is rule-based, but rule-based audiences are not allowed in this DCR"


class Room(AudienceBuilderRoom):
    """The containers of one room of `version`."""

    default_config = config()

    def __init__(self, base, version, monkeypatch, pb):
        super().__init__(base, monkeypatch)
        self.version, self.pb = version, pb

    def shipped(self, script):
        """What the module's room ships, where it compiles the version; the
        sources under their keys otherwise."""
        shipped = shipped_by_room(self.pb, self.version, script)
        if shipped is not None:
            assert shipped[0] == script_of(self.version, script)
        return shipped or (script_of(self.version, script), archive())


# What pandas makes of the generated room, independently of the package.
MATCHING = pd.DataFrame(matching_rows(), columns=["user_id", "matching_id"])
SEGMENTS = pd.DataFrame(segment_rows(), columns=["user_id", "segment"])
DEMOGRAPHICS = pd.DataFrame(demographic_rows(), columns=["user_id", "age", "gender"])
# Next to the shared room's audiences, "birds": 60 users, fewer than an
# audience needs to be described by insights.
AUDIENCE_ROWS = audience_rows() + [(f"m{i:04d}", "birds") for i in range(60)]
AUDIENCES = pd.DataFrame(AUDIENCE_ROWS, columns=["matching_id", "audience_type"])


def expected_overlap():
    """audience type -> the set of publisher users matched to it."""
    merged = AUDIENCES.drop_duplicates().merge(MATCHING, on="matching_id")
    return {t: set(g.user_id) for t, g in merged.groupby("audience_type")}


def rounded_up_to_hundred(count):
    return -(-count // 100) * 100


@pytest.fixture(scope="module")
def old_room(tmp_path_factory, spark, pb):
    """A v0 room with its ingestion run: the CSV files of the publisher and
    the validated audiences of the advertiser, as their leaves hold them."""
    with pytest.MonkeyPatch.context() as patch:
        room = Room(tmp_path_factory.mktemp("ab_v0_room"), "v0", patch, pb)
        validated = tmp_path_factory.mktemp("audiences_validation") / "out"
        parquet_dataset(["matching_id", "audience_type"], AUDIENCE_ROWS)(validated)
        room.outputs["audiences_validation"] = validated
        room.ok("ingest_matching", files={"matching": csv_file(matching_rows())})
        room.ok("ingest_segments", files={"segments": csv_file(segment_rows())})
        room.ok("ingest_demographics", files={"demographics": csv_file(demographic_rows())})
        room.ok("ingest_audiences", ["audiences_validation:audiences"], script_file="ingest.py")
        room.ok("compute_relevant_users", ["ingest_segments", "ingest_matching"])
        # Seeded, so that the noise of the published counts is known.
        patch.setenv("RESULT_HASH_HASH", OVERLAP_HASH)
        room.ok("compute_overlap", ["ingest_matching", "ingest_audiences"])
        patch.delenv("RESULT_HASH_HASH")
        yield room


@pytest.fixture
def v0(old_room, capfd):
    old_room.capfd = capfd
    yield old_room
    old_room.capfd = NoStreams()


def read(path):
    return pd.read_parquet(path)


def test_ingestion_of_the_old_versions(v0, tmp_path):
    matching = read(v0.outputs["ingest_matching"] / "matching.parquet")
    assert sorted(map(tuple, matching[["user_id", "matching_id"]].values)) == sorted(matching_rows())
    segments = read(v0.outputs["ingest_segments"] / "segments.parquet")
    assert sorted(map(tuple, segments.values)) == sorted(segment_rows())
    demographics = read(v0.outputs["ingest_demographics"] / "demographics.parquet")
    # An empty field of the file is a missing value.
    assert demographics.age.isna().sum() == (DEMOGRAPHICS.age == "").sum()
    assert demographics.gender.value_counts().to_dict() == DEMOGRAPHICS.gender.value_counts().to_dict()

    # The advertiser's rows without exact duplicates, and what was dropped.
    audiences = read(v0.outputs["ingest_audiences"] / "audiences.parquet")
    unique = AUDIENCES.drop_duplicates()
    assert sorted(map(tuple, audiences.values)) == sorted(map(tuple, unique.values))
    report = json.loads((v0.outputs["ingest_audiences"] / "report.json").read_text())
    assert report == {"audiences": {"num_ingested_rows": len(AUDIENCES),
                                    "num_deduplicated_rows": len(AUDIENCES) - len(unique)}}

    # An optional dataset that was not provided, or provided empty, leaves
    # the output empty; the matching file is required.
    for name, files in (("ingest_segments", {}), ("ingest_demographics", {"demographics": text("")})):
        assert list(v0.ok(name, files=files, node="absent_" + name).iterdir()) == []
    assert v0.refused("ingest_matching", node="no_matching")


@pytest.mark.parametrize("version, script, file, content, message", [
    ("v0", "ingest_segments", "segments", "u1,sports\nu2,music,extra\n",
     "Row 2 of the segments file has 3 values, expected 2"),
    ("v0", "ingest_matching", "matching", "u1,m1\nu2\n",
     "Row 2 of the matching file has 1 values, expected 2"),
    ("v0", "ingest_demographics", "demographics", "u1,18-24,f\nu2,18-24\n",
     "Row 2 of the demographics file has 2 values, expected 3"),
    # A value longer than the CSV reader takes.
    ("v1", "ingest_demographics", "demographics", "u1,18-24,f\nu2," + "extra" * 26215 + ",f\n",
     "Row 2 of the demographics file holds a value longer than 131072 characters"),
], ids=["segments width", "matching width", "demographics width", "v1 demographics value length"])
def test_malformed_files_are_refused_safely(v0, version, script, file, content, message):
    v0.version = version
    try:
        stderr = v0.refused(script, files={file: text(content)}, node="malformed_" + script)
    finally:
        v0.version = "v0"
    assert f"SafeError: {message}\n" in stderr and "UnsafeError" not in stderr
    # Neither the values of the bad row nor of any other reach the error.
    assert "u2" not in stderr and "extra" not in stderr


# The audiences document that the advertiser stores: the advertiser's view
# hands it over as it stands, and every node that reads it refuses one that
# is not JSON, or not an object with a list of audiences, with the safe error.
MALFORMED_AUDIENCES = [
    (b'{"audiences": [', "The file 'audiences.json' is not valid JSON (line 1)"),
    (b'{"audiences": []}\xff', "The file 'audiences.json' is not UTF-8 text"),
    (b'[{"id": "a-cats"}]', "The file 'audiences.json' does not hold a JSON object"),
    (b'{"audiences": {"a-cats": {}}}',
     'The file \'audiences.json\' holds an "audiences" value that is not a list'),
]


@pytest.mark.parametrize("script, script_file", [
    ("get_audiences_for_advertiser", "run.py"),
    ("get_audiences_for_publisher", "view.py"),
    ("estimate_audience_size_for_publisher", "run.py"),
])
@pytest.mark.parametrize("content, message", MALFORMED_AUDIENCES,
                         ids=["not JSON", "not UTF-8", "not an object", "audiences not a list"])
def test_a_malformed_audiences_document_is_refused_safely(v0, script, script_file, content, message):
    files = {"audiences.json": lambda path: path.write_bytes(content),
             "generate_audience.json": payload("a-cats", CATS)}
    v0.version = "v1"
    try:
        stderr = v0.refused(script, ["compute_overlap"], files, node="malformed_audiences",
                            script_file=script_file)
    finally:
        v0.version = "v0"
    assert f"SafeError: {message}\n" in stderr and "UnsafeError" not in stderr
    assert "a-cats" not in stderr


def test_the_stored_audiences_document_is_handed_to_the_advertiser_as_it_stands(v0):
    stored = ('{"z": "été", "version": 1, "audiences": [{"id": "a-cats", "mutable": {"status": '
              '"published"}}, 5, {"id": "x", "mutable": "draft"}, {"id": "y"}], '
              '"matching_manifest_hash": null}')
    files = {"audiences.json": lambda path: path.write_bytes(stored.encode("utf-8"))}
    v0.version = "v1"
    try:
        out = v0.ok("get_audiences_for_advertiser", ["compute_overlap"], files, node="stored_audiences")
        view = v0.ok("get_audiences_for_publisher", [], files, node="stored_audiences_view",
                     script_file="view.py")
    finally:
        v0.version = "v0"
    # Keys in their order, entries that readers skip kept, non-ASCII escaped.
    assert (out / "audiences.json").read_text(encoding="utf-8") == stored.replace("é", "\\u00e9")
    # The publisher sees the published entry only.
    assert json.loads((view / "audiences.json").read_text()) == {
        "z": "été", "version": 1, "audiences": [{"id": "a-cats", "mutable": {"status": "published"}}],
        "matching_manifest_hash": None}


def test_population_overlap_and_statistics(v0):
    relevant = read(v0.outputs["compute_relevant_users"] / "relevant_users.parquet")
    # Without embeddings, every user with a segment, in the scope NO_SCOPE.
    assert set(relevant.user_id) == set(SEGMENTS.user_id) and len(relevant) == SEGMENTS.user_id.nunique()
    assert set(relevant.scope) == {"NO_SCOPE"}

    overlap = read(v0.outputs["compute_overlap"] / "overlap.parquet")
    found = {t: set(g.user_id) for t, g in overlap.groupby("audience_type")}
    assert found == expected_overlap()
    assert len(overlap) == sum(len(users) for users in found.values())
    metadata = json.loads((v0.outputs["compute_overlap"] / "overlap.metadata.json").read_text())
    sizes = AUDIENCES.drop_duplicates().groupby("audience_type").size().to_dict()
    # Both counts noised, per audience type in name order: its size, then its overlap.
    true = [n for t in sorted(sizes) for n in (sizes[t], len(found.get(t, ())))]
    published = [n for t in sorted(sizes) for n in (metadata["audiences"][t]["advertiser_count"],
                                                     metadata["audiences"][t]["overlap_count"])]
    assert sorted(metadata["audiences"]) == sorted(sizes)
    assert published == noised_by_hash(OVERLAP_HASH, true) and published != true

    statistics = json.loads((v0.ok("compute_overlap_statistics", ["compute_overlap"])
                             / "overlap_statistics.json").read_text())["overlap_statistics"]
    assert [e["audience_type"] for e in statistics] == sorted(sizes)
    for entry in statistics:
        counts = metadata["audiences"][entry["audience_type"]]
        overlap_count = min(counts["overlap_count"], counts["advertiser_count"])
        assert entry["overlap_ratio"] == round(overlap_count / counts["advertiser_count"], 3)
        assert entry["advertiser_size"] == (counts["advertiser_count"] + 5) // 10 * 10
        assert entry["overlap_size"] == (overlap_count + 5) // 10 * 10

    advertiser = json.loads((v0.ok("get_audiences_for_advertiser",
                                   ["compute_overlap"], node="advertiser_view")
                             / "audiences.json").read_text())
    assert [(a["id"], a["audience_size"]) for a in advertiser["audiences"]] == [
        ("overlap-" + t, (metadata["audiences"][t]["overlap_count"] + 50) // 100 * 100)
        for t in sorted(sizes)]


def test_data_attributes(v0):
    out = v0.ok("get_data_attributes", ["ingest_demographics", "ingest_segments"])
    assert json.loads((out / "attributes.json").read_text()) == {
        "interest": sorted(SEGMENTS.segment.unique()),
        "age": sorted(a for a in DEMOGRAPHICS.age.unique() if a),
        "gender": sorted(DEMOGRAPHICS.gender.unique())}
    only_segments = v0.ok("get_data_attributes", ["ingest_segments"], node="attributes_without_demographics")
    assert json.loads((only_segments / "attributes.json").read_text())["age"] == []


def test_user_lists_sizes_and_retrievals(v0):
    datasets = ["compute_overlap", "ingest_matching", "ingest_demographics", "ingest_segments",
                "compute_relevant_users"]
    cats = v0.ok("create_audience_user_list", datasets, {"generate_audience.json": payload("a-cats", CATS)})
    assert set(read(cats / "users.parquet").user_id) == expected_overlap()["cats"]
    music = set(SEGMENTS[SEGMENTS.segment == "music"].user_id)
    rule = v0.ok("create_audience_user_list", datasets,
                 {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)}, node="rule_list")
    assert set(read(rule / "users.parquet").user_id) == music & expected_overlap()["cats"]
    # The log, which every role reads in debug mode, does not give the exact
    # size that the room shows only rounded.
    exact = len(music & expected_overlap()["cats"])
    assert "Created the user list" in v0.stderr and not re.search(rf"\b{exact}\b", v0.stderr)
    message = v0.refused("create_audience_user_list", datasets,
                         {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)},
                         node="refused_rule_list", settings=config(enableRuleBasedAudiences=False))
    assert RULE_REFUSAL in message

    v0.outputs["create_audience_user_list"] = rule
    request = {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)}
    size = json.loads((v0.ok("estimate_audience_size_for_advertiser", ["create_audience_user_list"], request)
                       / "audience_size.json").read_text())
    assert size == {"audience_size": (len(music & expected_overlap()["cats"]) + 50) // 100 * 100}
    hidden = v0.ok("estimate_audience_size_for_advertiser", ["create_audience_user_list"], request,
                   node="hidden_size", settings=config(enableHideAbsoluteAudienceSizes=True))
    assert json.loads((hidden / "audience_size.json").read_text()) == {"audience_size": None}

    # The hand-out: v0 does not refuse an advertiser audience where
    # remarketing is off; v1 on do.
    v0.outputs["create_audience_user_list"] = cats
    cats_request = {"generate_audience.json": payload("a-cats", CATS)}
    no_remarketing = config(enableRemarketing=False)
    handed = v0.ok("get_audience_user_list_for_advertiser", ["create_audience_user_list"], cats_request,
                   settings=no_remarketing)
    assert (handed / "audience_users.csv").read_text().split() == sorted(expected_overlap()["cats"])
    v0.version = "v1"
    try:
        assert ADVERTISER_REFUSAL in v0.refused("get_audience_user_list_for_advertiser",
                                                ["create_audience_user_list"], cats_request,
                                                node="v1_no_remarketing", settings=no_remarketing)
    finally:
        v0.version = "v0"
    # The trigger has the list computed and hands nothing of it on.
    assert list(v0.ok("run_create_audience_user_list", ["create_audience_user_list"]).iterdir()) == []


def test_lookalike_chain_model_evaluation_and_insights(v0):
    datasets = ["ingest_demographics", "ingest_segments"]
    v0.ok("prepare_user_data", datasets + ["compute_relevant_users", "ingest_matching", "compute_overlap"])
    description = json.loads((v0.outputs["prepare_user_data"] / "training_data.json").read_text())
    assert sorted(description["encoded_audience_types"]) == sorted(expected_overlap())

    # score_users reads the training data under the name prepare_user_data
    # writes it.
    v0.ok("create_audience_user_list", ["compute_overlap", *datasets, "compute_relevant_users"],
          {"generate_audience.json": payload("l1", CATS, LOOKALIKE)}, node="seed_list")
    v0.outputs["create_audience_user_list"] = v0.outputs["seed_list"]
    scored = json.loads((v0.ok("score_users", ["create_audience_user_list", "prepare_user_data"])
                         / "scored_users.json").read_text())["scored_users"]
    # The room stores no model-evaluation settings: nothing is evaluated.
    assert [(m["model_name"], [r["model_quality"] for r in m["results"]]) for m in scored] == [
        ("XGB", [None])]
    population = scored[0]["results"][0]["publisher_population_size"]
    assert population == SEGMENTS.user_id.nunique()

    out = v0.ok("create_audience_user_list_lal", ["score_users", *datasets, "compute_relevant_users",
                                                  "compute_overlap"],
                {"lal_audience.json": payload("l1", CATS, LOOKALIKE, part="lal")})
    users = set(read(out / "users.parquet").user_id)
    assert len(users) == round(population * 10 / 100)
    assert not users & expected_overlap()["cats"]
    statistics = json.loads((v0.ok("get_lookalike_audience_statistics_id", ["score_users"])
                             / "lookalike_statistics.json").read_text())["statistics"]
    assert [(s["model_name"], s["publisher_population_size"]) for s in statistics] == [("XGB", population)]

    # v0 and v1 evaluate three model kinds, with fixed settings.
    evaluated = v0.ok("score_users_for_model_evaluation", ["compute_overlap", "prepare_user_data"])
    models = json.loads((evaluated / "scored_users.json").read_text())["scored_users"]
    assert [m["model_name"] for m in models] == ["XGB", "LOGIT", "KNN"]
    report = json.loads((v0.ok("retrieve_model_quality_report", ["score_users_for_model_evaluation"])
                         / "model_quality.json").read_text())
    assert [r["model_name"] for r in report["reports_by_model"]] == ["XGB", "LOGIT", "KNN"]

    message = v0.refused("compute_insights", ["compute_relevant_users", "compute_overlap", "ingest_matching"],
                         node="insights_without_segments")
    assert "Computation of data insights requires segments information" in message


def test_insights_rounding_and_thresholds(v0):
    mounts = ["compute_relevant_users", "compute_overlap", "ingest_matching", "ingest_demographics",
              "ingest_segments"]
    # With the run's result hash the noise is seeded from it: the same query
    # gets the same numbers, so nothing is learnt from repeating it.
    v0.monkeypatch.setenv("RESULT_HASH_HASH", "0badc0ffee")
    try:
        runs = [json.loads((v0.ok("compute_insights", mounts, node=f"insights{i}") / "segments.json")
                           .read_text()) for i in range(2)]
        hidden = json.loads((v0.ok("compute_insights", mounts, node="hidden_insights", settings=config(
            enableHideAbsoluteAudienceSizes=True)) / "segments.json").read_text())
    finally:
        v0.monkeypatch.delenv("RESULT_HASH_HASH")
    insights = runs[0]
    assert runs[1] == insights
    overlap = expected_overlap()
    assert [a["audience_type"] for a in insights["audiences"]] == sorted(overlap)
    possible = {"interest": sorted(SEGMENTS.segment.unique()),
                "age": sorted({a or "N/A" for a in DEMOGRAPHICS.age}),
                "gender": sorted(DEMOGRAPHICS.gender.unique())}
    absolute = ["addressable_audience_size", "count_users_overlap"]
    for audience, hidden_audience in zip(insights["audiences"], hidden["audiences"]):
        # Audiences whose overlap is under the audience rounding (100 users)
        # show no rows at all.
        has_rows = any(a["rows"] for a in audience["aggregations"])
        assert has_rows == (len(overlap[audience["audience_type"]]) >= 100), audience["audience_type"]
        for aggregation, hidden_aggregation in zip(audience["aggregations"], hidden_audience["aggregations"]):
            names = [a["column"] for a in aggregation["aggregation"]]
            assert [a["possible_values"] for a in aggregation["aggregation"]] == [possible[n] for n in names]
            assert aggregation["columns"] == names + ["affinity_ratio", "share_in_overlap",
                                                      "share_in_addressable_audience"] + absolute
            assert hidden_aggregation["columns"] == aggregation["columns"][:-2]
            for row in aggregation["rows"]:
                assert all(row[i] in possible[n] for i, n in enumerate(names))
                ratios = row[len(names):len(names) + 3]
                assert all(r == round(r, 3) for r in ratios)
                # A segment shown holds at least the segment rounding's worth
                # of matched users.
                assert row[-1] >= 10
            assert all(len(row) == len(hidden_aggregation["columns"]) for row in hidden_aggregation["rows"])
    # Every cats user is "f": the matched users hold no "m" to show.
    cats = next(a for a in insights["audiences"] if a["audience_type"] == "cats")
    gender = next(a for a in cats["aggregations"] if [c["column"] for c in a["aggregation"]] == ["gender"])
    assert [row[0] for row in gender["rows"]] == ["f"]


@pytest.fixture(scope="module")
def new_room(tmp_path_factory, spark, pb):
    """A v4 room: the validated datasets mounted under the ingestion names,
    the embeddings ingested in the room."""
    with pytest.MonkeyPatch.context() as patch:
        room = Room(tmp_path_factory.mktemp("ab_v4_room"), "v4", patch, pb)
        for name, columns, rows in (
                ("matching_validation", ["user_id", "matching_id"], matching_rows()),
                ("segments_validation", ["user_id", "segment"], segment_rows()),
                ("demographics_validation", ["user_id", "age", "gender"], demographic_rows()),
                ("audiences_validation", ["matching_id", "audience_type"], AUDIENCE_ROWS)):
            folder = tmp_path_factory.mktemp(name) / "out"
            parquet_dataset(columns, rows)(folder)
            room.outputs[name] = folder
        room.ok("ingest_embeddings",
                files={"embeddings": csv_file(embedding_rows())}, script_file="ingest.py")
        room.ok("compute_relevant_users", ["ingest_embeddings", "segments_validation:ingest_segments",
                                           "matching_validation:ingest_matching"])
        room.ok("compute_overlap", ["matching_validation:ingest_matching",
                                    "audiences_validation:ingest_audiences"])
        yield room


@pytest.fixture
def v4(new_room, capfd):
    new_room.capfd = capfd
    yield new_room
    new_room.capfd = NoStreams()


def test_validated_datasets_embeddings_and_lookalikes(v4):
    embeddings = pd.DataFrame(embedding_rows(), columns=["user_id", "scope", "e0", "e1"])
    relevant = read(v4.outputs["compute_relevant_users"] / "relevant_users.parquet")
    # With embeddings, the population is their distinct (user, scope) pairs.
    assert (sorted(map(tuple, relevant[["user_id", "scope"]].values))
            == sorted(map(tuple, embeddings[["user_id", "scope"]].drop_duplicates().values)))
    overlap = read(v4.outputs["compute_overlap"] / "overlap.parquet")
    assert {t: set(g.user_id) for t, g in overlap.groupby("audience_type")} == expected_overlap()

    datasets = ["demographics_validation:ingest_demographics", "segments_validation:ingest_segments"]
    v4.ok("prepare_user_data", datasets + ["ingest_embeddings", "compute_relevant_users",
                                           "matching_validation:ingest_matching", "compute_overlap"])
    lists = ["compute_overlap", *datasets, "compute_relevant_users"]
    v4.ok("create_audience_user_list", lists, {"generate_audience.json": payload("l1", CATS, LOOKALIKE)},
          node="seed_list")
    v4.outputs["create_audience_user_list"] = v4.outputs["seed_list"]
    # The stored model-evaluation settings reach the scoring.
    settings = config(modelEvaluation={"preScopeMerge": ["ROC_CURVE", "DISTANCE_TO_EMBEDDING"],
                                       "postScopeMerge": []})
    scored = json.loads((v4.ok("score_users", ["create_audience_user_list", "prepare_user_data"],
                               settings=settings) / "scored_users.json").read_text())["scored_users"]
    assert [m["model_name"] for m in scored] == ["XGB"]
    quality = scored[0]["results"][0]["model_quality"]
    assert list(quality["pre_merge"]) == ["roc_curve", "distance_to_embedding"]
    assert quality["post_merge"] == {}
    # Evaluated before the scopes are merged: one curve per scope.
    assert len({r["scope"] for r in quality["pre_merge"]["roc_curve"]}) == embeddings.scope.nunique()
    # The held-out users of each scope measured against their embeddings.
    sizes = {r["scope"]: r["data"]["test_set_size"] for r in quality["pre_merge"]["roc_curve"]}
    distances = quality["pre_merge"]["distance_to_embedding"]
    assert [d["scope"] for d in distances] == [r["scope"] for r in quality["pre_merge"]["roc_curve"]]
    for distance in distances:
        full, hundred = distance["data"]["rolling_full"], distance["data"]["rolling_hundred"]
        positions = [int(p) for p in np.linspace(0, sizes[distance["scope"]] - 1, 100)]
        assert len(full) == len(hundred) == 100
        # The best-scored users stray from the mean; the running mean over
        # every held-out user is the mean itself; until 100 users are taken
        # the last 100 are all of them.
        assert full[0] > 0.3 and full[-1] == pytest.approx(0.0, abs=1e-9)
        assert [h for h, p in zip(hundred, positions) if p < 100] == pytest.approx(
            [f for f, p in zip(full, positions) if p < 100])
    assert "DISTANCE_TO_EMBEDDING' skipped" not in v4.stderr
    # Without embeddings the features are segments and demographics: nothing
    # to measure.
    v4.ok("prepare_user_data", datasets + ["compute_relevant_users",
                                           "matching_validation:ingest_matching", "compute_overlap"],
          node="prepare_without_embeddings")
    v4.outputs["prepare_user_data_embedded"] = v4.outputs["prepare_user_data"]
    v4.outputs["prepare_user_data"] = v4.outputs["prepare_without_embeddings"]
    scored = json.loads((v4.ok("score_users", ["create_audience_user_list", "prepare_user_data"],
                               settings=settings, node="score_without_embeddings")
                         / "scored_users.json").read_text())["scored_users"]
    assert list(scored[0]["results"][0]["model_quality"]["pre_merge"]) == ["roc_curve"]
    assert "Evaluation 'DISTANCE_TO_EMBEDDING' skipped: no embedding features at hand" in v4.stderr
    v4.outputs["prepare_user_data"] = v4.outputs.pop("prepare_user_data_embedded")
    population = scored[0]["results"][0]["publisher_population_size"]
    assert population == embeddings.user_id.nunique()

    out = v4.ok("create_audience_user_list_lal", ["score_users", *datasets, "compute_relevant_users",
                                                  "compute_overlap"],
                {"lal_audience.json": payload("l1", CATS, LOOKALIKE, part="lal")})
    users = read(out / "users.parquet").user_id
    assert len(users) == round(population * 10 / 100)
    assert not set(users) & expected_overlap()["cats"]
    message = v4.refused("create_audience_user_list", lists,
                         {"generate_audience.json": payload("r-music", CATS, MUSIC_CATS)},
                         node="refused_rule_list", settings=config(enableRuleBasedAudiences=False))
    assert RULE_REFUSAL in message


def test_v2_to_v4_ship_the_same_scripts():
    """The three versions differ in their rooms, not in their scripts: the
    runs over v4's keys stand for v2 and v3."""
    keys = {version: {k.split("/")[-1]: SOURCES[k] for k in SOURCES
                      if k.startswith(f"audience_builder/{version}/")} for version in ("v2", "v3", "v4")}
    assert len(keys["v4"]) == 24 and keys["v2"] == keys["v3"] == keys["v4"]


# Each size and hand-out script reads its own request and the user list of its
# own node; the publisher's refuse an unpublished audience and never hide
# sizes; from v1 on the hand-out refuses an advertiser audience where
# remarketing is off, v0's does not.
@pytest.mark.parametrize("version", ["v0", "v1", "v4"])
@pytest.mark.parametrize("kind, request_file, list_node", [
    ("", "generate_audience.json", "create_audience_user_list"),
    ("_lal", "lal_audience.json", "create_audience_user_list_lal"),
])
@pytest.mark.parametrize("viewer", ["advertiser", "publisher"])
def test_size_and_user_list_variants(v4, tmp_path, version, kind, request_file, list_node, viewer):
    made = tmp_path / "made_list"
    made.mkdir()
    pd.DataFrame({"user_id": ["u0002", "u0000", "u0001"]}).to_parquet(made / "users.parquet")
    (made / "users.metadata.json").write_text(json.dumps({"target_ref": "a-cats", "num_users": 150}))
    v4.outputs["made_list"] = made
    mounts = ["made_list:" + list_node]
    request = {request_file: payload("a-cats", CATS)}
    published = dict(request, **{"audiences.json": text(
        {"audiences": [{"id": "a-cats", "mutable": {"name": "c", "status": "published"}}]})})
    size_script = f"estimate_audience_size_for_{viewer}{kind}"
    list_script = f"get_audience_user_list_for_{viewer}{kind}"
    v4.version = version
    try:
        size = v4.ok(size_script, mounts, published, node="size", settings=config(
            enableHideAbsoluteAudienceSizes=True))
        expected = {"audience_size": 200 if viewer == "publisher" else None}
        assert json.loads((size / "audience_size.json").read_text()) == expected
        users = v4.ok(list_script, mounts, published, node="list")
        assert (users / "audience_users.csv").read_text().split() == ["u0000", "u0001", "u0002"]
        for script in (size_script, list_script):
            if viewer == "publisher":
                assert "The requested audience is not published" in v4.refused(script, mounts, request,
                                                                                node="unpublished")
            else:
                v4.ok(script, mounts, request, node="unpublished")
        status, _ = v4.run(list_script, mounts, published, node="no_remarketing",
                           settings=config(enableRemarketing=False))
        if version == "v0":
            assert status == 0, v4.stderr
        else:
            assert status == 1 and ADVERTISER_REFUSAL in v4.stderr
    finally:
        v4.version = "v4"
