"""The media insights run scripts, each run as its container runs it (its
mounts under /input, the packed package, the room's configuration), one
after the other over a generated room with embeddings: what each writes, and
the safe error of each refusal."""

import json
import shutil

import pandas as pd
import pytest

from media_fixtures import (RUN_SCRIPTS, audience_rows, demographic_rows, embedding_rows, matching_rows,
                            needs_spark, run_script, segment_rows, user, write_config, write_csv)
from script_helpers import ASSETS, logged_numbers, read_json
from script_rooms import NoStreams, ScriptRoom

pytestmark = needs_spark

RESULT_HASH = "c0ffee00" * 8
V4_SCRIPTS = ASSETS / "media_insights" / "v4"
ALL_ON = dict(enableLookalike=True, enableRetargeting=True, enableExclusionTargeting=True,
              enableInsights=True, modelEvaluation={"preScopeMerge": [], "postScopeMerge": ["ROC_CURVE"]})


class Room(ScriptRoom):
    """The nodes of one room: each node runs in a root of its own, with the
    outputs of the nodes it mounts copied under its /input."""

    def __init__(self, base, monkeypatch, capfd):
        super().__init__(base, monkeypatch, capfd)
        self._config = ALL_ON

    def configuration(self, root):
        if self._config is not None:
            write_config(root, **self._config)

    def run(self, name, mounts=(), files=None, config=ALL_ON, node=None, mount_as=None,
            scripts=RUN_SCRIPTS, result_hash=RESULT_HASH):
        """Runs computation `name` with the run script of the folder
        `scripts` (v5's by default) and the result hash `result_hash` (None:
        the platform sets none)."""
        node = node or name
        self._config = config
        root = self.prepare(node, mounts, files)
        self.capfd.readouterr()
        status = run_script(name, root, self.monkeypatch, env={"RESULT_HASH_HASH": result_hash,
                            "QUILLMOOR_SPARK_CALL_LOG": str(self.base / "spark_calls.jsonl")},
                            mount_as=mount_as, scripts=scripts)
        self.stderr = self.capfd.readouterr().err
        assert status == 0, self.stderr
        self.outputs[node] = root / "output"
        return root / "output"

    def fails(self, name, mounts=(), files=None, config=ALL_ON, **kwargs):
        with pytest.raises(AssertionError):
            self.run(name, mounts, files, config, node=name + "_failing", **kwargs)
        return self.stderr


def csv_file(rows):
    return lambda path: write_csv(path, rows)


def audiences_file(path):
    path.mkdir(parents=True)
    pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]).to_parquet(
        path / "dataset.parquet")


def activation_file(value):
    return lambda path: path.write_text(json.dumps(value))


@pytest.fixture(scope="module")
def built_room(tmp_path_factory, spark):
    with pytest.MonkeyPatch.context() as patch:
        # The streams are captured per test (capfd); building the shared part
        # of the room reads none.
        room = Room(tmp_path_factory.mktemp("room"), patch, NoStreams())
        room.run("ingest_demographics", files={"demographics": csv_file(demographic_rows())})
        room.run("ingest_segments", files={"segments": csv_file(segment_rows())})
        room.run("ingest_embeddings", files={"embeddings": csv_file(embedding_rows())})
        room.run("ingest_audiences", files={"audiences": audiences_file})
        room.run("ingest_matching", files={"matching": csv_file(matching_rows())})
        room.run("compute_relevant_users", ["ingest_embeddings", "ingest_segments"])
        room.run("overlap_basic", ["ingest_matching", "ingest_audiences"])
        room.run("compute_overlap_statistics", ["overlap_basic"])
        room.run("prepare_training_data", ["ingest_demographics", "ingest_segments",
                                           "ingest_embeddings", "compute_relevant_users",
                                           "ingest_matching", "overlap_basic"])
        room.run("score_users", ["prepare_training_data"])
        yield room


@pytest.fixture
def room(built_room, capfd):
    built_room.capfd = capfd
    yield built_room
    built_room.capfd = NoStreams()


def test_ingestion_and_population(room):
    assert len(pd.read_parquet(room.outputs["ingest_embeddings"] / "embeddings.parquet")) == 2000
    assert read_json(room.outputs["ingest_audiences"] / "report.json") == {
        "audiences": {"num_ingested_rows": 760, "num_deduplicated_rows": 10}}
    relevant = pd.read_parquet(room.outputs["compute_relevant_users"] / "relevant_users.parquet")
    # with embeddings the population is their (user, scope) pairs
    assert len(relevant) == 2000 and sorted(set(relevant.scope)) == ["news", "video"]
    calls = [json.loads(line) for line in (room.base / "spark_calls.jsonl").read_text().splitlines()]
    assert {c["name"] for c in calls} == {"MDCR"}
    assert all(c["scratch_dir"].endswith("/scratch") for c in calls)
    assert all([k for k, _ in c["config"]] == ["spark.sql.shuffle.partitions",
                                               "spark.default.parallelism", "spark.driver.cores",
                                               "spark.driver.memory"] for c in calls)


def test_overlap_rerun_gives_the_same_numbers(room, tmp_path):
    first = (room.outputs["overlap_basic"] / "overlap.json").read_text()
    again = room.run("overlap_basic", ["ingest_matching", "ingest_audiences"], node="overlap_again")
    assert (again / "overlap.json").read_text() == first
    assert (room.outputs["compute_overlap_statistics"] / "overlap.json").read_text() == first
    statistics = json.loads(first)["overlap_statistics"]
    assert [s["audience_type"] for s in statistics] == ["cats", "dogs", "shoes"]
    # noisy sizes stay near the exact ones; an overlap is 0, at least 150, or
    # (never more than its audience) the audience's size
    for entry, (advertiser, overlap) in zip(statistics, [(150, 150), (149, 149), (451, 400)]):
        assert abs(entry["advertiser_size"] - advertiser) < 100
        assert entry["overlap_size"] in (0, entry["advertiser_size"]) or \
            150 <= entry["overlap_size"] <= entry["advertiser_size"]
    assert statistics[2]["overlap_size"] > 300


def test_insights_script(room):
    out = room.run("compute_insights", ["compute_relevant_users", "overlap_basic", "ingest_audiences",
                                        "ingest_matching", "ingest_demographics", "ingest_segments"])
    result = read_json(out / "segments.json")
    assert [a["audience_type"] for a in result["audiences"]] == ["cats", "dogs", "shoes"]
    assert all(len(a["aggregations"]) == 6 for a in result["audiences"])
    # the population comes from the embeddings here: all 1000 users, noisy
    assert abs(result["total_publisher"] - 1000) < 100
    (shoes_interest,) = [e for e in result["audiences"][2]["aggregations"]
                         if [a["column"] for a in e["aggregation"]] == ["interest"]]
    assert [r[0] for r in shoes_interest["rows"]] == ["music", "sports"]
    assert all(r[5] >= 50 for r in shoes_interest["rows"])
    assert (out / "timer_report.csv").exists()


INSIGHTS_MOUNTS = ["compute_relevant_users", "overlap_basic", "ingest_audiences", "ingest_matching",
                   "ingest_demographics", "ingest_segments"]


def test_v4_insights_require_the_result_hash(room):
    """A v4 room runs v5's insights with a script of its own: without the
    run's result hash it stops, naming the variable, as v3's insights do;
    with it the noise is seeded, so a repeated run publishes the same
    numbers, those of v5's script under the same hash. v5 draws fresh noise
    without the hash, and v4's overlap (v5's script) seeds only when the
    hash is set."""
    stderr = room.fails("compute_insights", INSIGHTS_MOUNTS, scripts=V4_SCRIPTS, result_hash=None)
    assert "RuntimeError: The platform did not set RESULT_HASH_HASH" in stderr
    assert not (room.base / "compute_insights_failing" / "output" / "segments.json").exists()

    def insights(node, **kwargs):
        return (room.run("compute_insights", INSIGHTS_MOUNTS, node=node, **kwargs)
                / "segments.json").read_text()

    v4 = insights("v4_insights", scripts=V4_SCRIPTS)
    assert insights("v4_insights_again", scripts=V4_SCRIPTS) == v4
    assert insights("v5_insights") == v4
    # Unseeded noise matches the seeded one in every published number only
    # by a negligible chance.
    assert insights("v5_unseeded", result_hash=None) != v4
    overlap = room.run("overlap_basic", ["ingest_matching", "ingest_audiences"],
                       node="overlap_unseeded", result_hash=None)
    assert (overlap / "overlap.json").read_text() != \
        (room.outputs["overlap_basic"] / "overlap.json").read_text()


def test_insights_script_without_segments_fails_safely(room):
    stderr = room.fails("compute_insights", ["compute_relevant_users", "overlap_basic",
                                             "ingest_audiences", "ingest_matching"])
    assert "SafeError: Computation of data insights requires segments information" in stderr


def test_lookalike_chain(room):
    description = read_json(room.outputs["prepare_training_data"] / "training_data.json")
    assert description["scopes"] == ["news", "video"]
    assert description["total_num_users_across_scopes"] == 1000
    assert description["columns"][-2:] == ["e0", "e1"] and description["encoded_segments"] is None
    (model,) = read_json(room.outputs["score_users"] / "scored_users.json")["scored_users"]
    (shoes,) = [r for r in model["results"] if r["audience_type"] == "shoes"]
    # the first embedding value separates "shoes" users: a near perfect model
    assert shoes["model_quality"]["post_merge"]["roc_curve"]["data"]["auc"] > 0.99
    assert shoes["num_audience_users_in_overlap"] == 300  # all 300 of the top 30 percent

    evaluation = room.run("score_users_for_model_evaluation", ["prepare_training_data"])
    report = room.run("retrieve_model_quality_report", ["score_users", "score_users_for_model_evaluation"])
    quality = read_json(report / "model_quality.json")["reports_by_model"]
    assert [m["model_name"] for m in quality] == ["XGB", "LOGIT", "KNN"]
    assert not list(evaluation.glob("*.parquet"))
    for model in quality:
        (entry,) = [a for a in model["reports_by_audience"] if a["audience_type"] == "shoes"]
        assert entry["model_quality"]["post_merge"]["roc_curve"]["data"]["auc"] > 0.95

    available = room.run("compute_available_audiences", ["score_users", "ingest_matching", "overlap_basic"])
    offered = read_json(available / "available_audiences.json")["available_audiences"]
    assert [a["audience_type"] for a in offered["retarget"]] == ["cats", "dogs", "shoes"]
    assert {a["audience_type"] for a in offered["lookalike"]} == {"cats", "dogs", "shoes"}

    activation = {"advertiser_manifest_hash": "h1", "activated_audiences": [
        {"audience_type": "shoes", "activation_type": "lookalike", "reach": 5,
         "exclude_seed_audience": True, "is_published": True},
        {"audience_type": "shoes", "activation_type": "retarget", "is_published": False}]}
    files = {"activated_audiences.json": activation_file(activation)}
    advertiser = room.run("get_audiences_for_advertiser", ["compute_available_audiences"], files)
    view = read_json(advertiser / "activated_audiences.json")
    assert view["advertiser_manifest_hash"] == "h1"
    assert view["activated_audiences"][:2] == activation["activated_audiences"]
    assert [(e["audience_type"], e["activation_type"], e["is_published"])
            for e in view["activated_audiences"][2:]] == [
        ("cats", "retarget", False), ("dogs", "retarget", False), ("cats", "exclusion_targeting", False),
        ("dogs", "exclusion_targeting", False), ("shoes", "exclusion_targeting", False)]
    publisher = room.run("get_audiences_for_publisher", [], files, mount_as="view.py")
    assert read_json(publisher / "activated_audiences.json") == {
        "advertiser_manifest_hash": "h1", "activated_audiences": activation["activated_audiences"][:1]}

    persisted = room.run("persist_lookalike_audience_users", ["score_users"], files)
    (entry,) = read_json(persisted / "activated_audience_users.json")["activated_audiences"]
    # 5 percent of 1000 users, none of them from the seed audience
    assert (entry["reach"], entry["num_users"]) == (5, 50)
    users = (persisted / "users_0.csv").read_text().splitlines()
    assert len(users) == 50 and all(int(u[1:]) >= 400 for u in users)

    request = {"audience_type": "shoes", "reach": 5, "activation_type": "lookalike"}
    lists = room.run("get_audience_user_list", ["ingest_matching", "persist_lookalike_audience_users",
                                                "overlap_basic"],
                     dict(files, **{"requested_audience.json": activation_file(request)}))
    assert (lists / "audience_users.csv").read_text().splitlines() == users

    # the retarget entry is not published: the publisher's list refuses it, the
    # advertiser's (from its own view) gives it
    retarget = {"requested_audience.json": activation_file(
        {"audience_type": "shoes", "reach": None, "activation_type": "retarget"})}
    stderr = room.fails("get_audience_user_list", ["ingest_matching", "overlap_basic"],
                        dict(files, **retarget))
    assert "SafeError: The requested audience 'shoes' is not available" in stderr
    own = room.run("get_audience_user_list_for_advertiser",
                   ["get_audiences_for_advertiser", "ingest_matching", "overlap_basic"], retarget)
    assert (own / "audience_users.csv").read_text().splitlines() == [user(i) for i in range(400)]


TWO_LOOKALIKE_LISTS = {"advertiser_manifest_hash": None, "activated_audiences": [
    {"audience_type": "shoes", "activation_type": "lookalike", "reach": 5,
     "exclude_seed_audience": True, "is_published": True},
    {"audience_type": "shoes", "activation_type": "lookalike", "reach": 10,
     "exclude_seed_audience": False, "is_published": True}]}


def scores_with_a_line_break(room):
    """The scored users with a line break put into the id of the best-scored
    seed user of "shoes", which is thus in the list of reach 10 with the
    seed (users_1.csv), not in that of reach 5 without it; as a node to
    mount in place of "score_users"."""
    scores = room.base / "scores_changed"
    if not scores.exists():
        shutil.copytree(room.outputs["score_users"], scores)
        (model,) = read_json(scores / "scored_users.json")["scored_users"]
        (shoes,) = [r for r in model["results"] if r["audience_type"] == "shoes"]
        frame = pd.read_parquet(scores / shoes["path"])
        best = frame.query("in_overlap == 1").sort_values(["score", "user_id"],
                                                          ascending=[False, True])
        seed_user = best["user_id"].iloc[0]
        frame.loc[frame["user_id"] == seed_user, "user_id"] = seed_user[:1] + "\n" + seed_user[1:]
        shutil.rmtree(scores / shoes["path"])
        (scores / shoes["path"]).mkdir()
        frame.to_parquet(scores / shoes["path"] / "part-00000.parquet", index=False)
        room.outputs["scores_changed"] = scores
    return "scores_changed:score_users"


@pytest.mark.parametrize("line_break, activation, message", [
    pytest.param(True, TWO_LOOKALIKE_LISTS,
                 "A user id for the list 'users_1.csv' holds a line break, which a list of one "
                 "id a line cannot hold", id="line break"),
    # An entry after the written list names a type that was not scored.
    pytest.param(False, dict(TWO_LOOKALIKE_LISTS, activated_audiences=TWO_LOOKALIKE_LISTS[
        "activated_audiences"][:1] + [{"audience_type": "birds", "activation_type": "lookalike",
                                      "reach": 5}]),
        "No set of scored users exists for requested audience type 'birds'", id="unscored type"),
])
def test_a_refused_list_leaves_no_list_and_no_index(room, line_break, activation, message):
    files = {"activated_audiences.json": activation_file(activation)}
    # Without a refusal the node writes both lists and their index.
    if "persist_two_lists" not in room.outputs:
        room.run("persist_lookalike_audience_users", ["score_users"],
                 {"activated_audiences.json": activation_file(TWO_LOOKALIKE_LISTS)},
                 node="persist_two_lists")
    assert {"users_0.csv", "users_1.csv", "activated_audience_users.json"} <= {
        p.name for p in room.outputs["persist_two_lists"].iterdir()}
    scores = scores_with_a_line_break(room) if line_break else "score_users"
    stderr = room.fails("persist_lookalike_audience_users", [scores], files)
    assert f"SafeError: {message}\n" in stderr
    output = room.base / "persist_lookalike_audience_users_failing" / "output"
    assert sorted(p.name for p in output.iterdir()) == ["timer_report.csv"]


def test_views_without_an_activation_list(room, offered_audiences):
    advertiser = room.run("get_audiences_for_advertiser", [offered_audiences],
                          node="advertiser_view_empty")
    view = read_json(advertiser / "activated_audiences.json")
    assert view["advertiser_manifest_hash"] is None
    assert all(e["is_published"] is False for e in view["activated_audiences"])
    kinds = [e["activation_type"] for e in view["activated_audiences"]]
    assert kinds == ["retarget"] * 3 + ["exclusion_targeting"] * 3
    publisher = room.run("get_audiences_for_publisher", [],
                         {"activated_audiences.json": lambda p: p.write_text("")},
                         node="publisher_view_empty", mount_as="view.py")
    assert read_json(publisher / "activated_audiences.json") == {
        "advertiser_manifest_hash": None, "activated_audiences": []}


@pytest.mark.parametrize("name, mounts, files, config, message", [
    ("overlap_basic", ["ingest_matching", "ingest_audiences"], {}, None,
     "Cannot load config from path '{root}/input/lm_dcr_config.json' as it does not exist"),
    ("compute_relevant_users", [], {}, ALL_ON,
     "Computing the population of publisher users requires either segments or embeddings information"),
    ("ingest_embeddings", [], {"embeddings": csv_file([("u1", "news")])}, ALL_ON,
     "Number of embeddings cannot be zero"),
    ("compute_available_audiences", ["overlap_basic"], {}, {},
     "This data room was not configured to support any activation scheme"),
])
def test_refusals_are_safe_errors(room, name, mounts, files, config, message):
    stderr = room.fails(name, mounts, files, config)
    root = room.base / (name + "_failing")
    assert "SafeError: " + message.format(root=root) in stderr


def test_debug_logs_hold_no_exact_counts(room):
    """In debug mode every role reads every log: no exact count that the room
    publishes only with noise (the overlap of each audience type and in all,
    the population) or to the advertiser alone (its rows) may be in it."""
    debug = dict(ALL_ON, enableDebugMode=True)
    log = ""
    for name, mounts in [("compute_relevant_users", ["ingest_embeddings", "ingest_segments"]),
                         ("overlap_basic", ["ingest_matching", "ingest_audiences"]),
                         ("prepare_training_data", ["ingest_demographics", "ingest_segments",
                                                    "ingest_embeddings", "compute_relevant_users",
                                                    "ingest_matching", "overlap_basic"])]:
        room.run(name, mounts, config=debug, node=name + "_debug")
        log += room.stderr
    room.run("ingest_audiences", files={"audiences": audiences_file}, config=debug,
             node="ingest_audiences_debug")
    log += room.stderr
    assert " - vx-media-dcr - INFO: Loaded config" in log
    matched = pd.read_parquet(room.outputs["overlap_basic_debug"] / "overlap.parquet")
    per_type = matched.groupby("audience_type").size().tolist()
    relevant = pd.read_parquet(room.outputs["compute_relevant_users_debug"] / "relevant_users.parquet")
    exact = set(per_type) | {len(matched), len(relevant), relevant.user_id.nunique(), 760, 750}
    assert per_type == [150, 149, 400]
    assert not logged_numbers(log) & exact


@pytest.fixture
def offered_audiences(room):
    """The mount of the offered audiences that the advertiser's view reads,
    computed here under a node of its own rather than taken from another
    test's run (once per room: the tests that mount it only read it)."""
    if "offered_audiences" not in room.outputs:
        room.run("compute_available_audiences", ["score_users", "ingest_matching", "overlap_basic"],
                 node="offered_audiences")
    return "offered_audiences:compute_available_audiences"


@pytest.mark.parametrize("name, needs_offered", [("get_audiences_for_advertiser", True),
                                                ("get_audiences_for_publisher", False)])
def test_views_refuse_an_activation_list_that_is_not_json(room, request, name, needs_offered):
    mounts = [request.getfixturevalue("offered_audiences")] if needs_offered else []
    files = {"activated_audiences.json": lambda p: p.write_text('{"activated_audiences":\n [secret]}')}
    stderr = room.fails(name, mounts, files)
    assert "SafeError: The file 'activated_audiences.json' is not valid JSON (line 2)\n" in stderr
    assert "secret" not in stderr
    assert list((room.base / (name + "_failing") / "output").iterdir()) == []


# The user lists of v4 and v5 refuse a request that is not JSON before they
# read anything else, naming the file and the problem, none of its text.
@pytest.mark.parametrize("name", ["get_audience_user_list", "get_audience_user_list_for_advertiser"])
@pytest.mark.parametrize("content, problem", [
    (b'{"audience_type": "secret",\n "reach": 5', "is not valid JSON (line 2)"),
    (b'{"audience_type": "secr\xe9t", "reach": null, "activation_type": "retarget"}',
     "is not UTF-8 text"),
])
def test_user_lists_refuse_a_request_that_is_not_json(room, name, content, problem):
    stderr = room.fails(name, ["ingest_matching", "overlap_basic"],
                        {"requested_audience.json": lambda p: p.write_bytes(content)})
    assert f"SafeError: The file 'requested_audience.json' {problem}\n" in stderr
    assert "secr" not in stderr and "Traceback" not in stderr
    assert list((room.base / (name + "_failing") / "output").iterdir()) == []


# The advertiser's view checks the shape of the activation list it merges
# with the offered audiences: a bad list is a safe error, not a traceback.
@pytest.mark.parametrize("content, message", [
    (b'[{"audience_type": "secret"}]', "The file 'activated_audiences.json' does not hold an object "
     "with the keys 'advertiser_manifest_hash' and 'activated_audiences'"),
    (b'{"activated_audiences": []}', "The file 'activated_audiences.json' does not hold an object "
     "with the keys 'advertiser_manifest_hash' and 'activated_audiences'"),
    (b'{"advertiser_manifest_hash": "h", "activated_audiences": {"secret": 1}}',
     "The file 'activated_audiences.json' does not hold an object with the keys "
     "'advertiser_manifest_hash' and 'activated_audiences'"),
    (b'{"advertiser_manifest_hash": "h", "activated_audiences": [{"audience_type": "secret"}]}',
     "Entry 1 of the file 'activated_audiences.json' has no audience type or activation type"),
    (b'{"advertiser_manifest_hash": "h", "activated_audiences": ["secret"]}',
     "Entry 1 of the file 'activated_audiences.json' has no audience type or activation type"),
    (b'{"advertiser_manifest_hash": "secr\xe9t", "activated_audiences": []}',
     "The file 'activated_audiences.json' is not UTF-8 text"),
    (b'{"advertiser_manifest_hash": "h", "activated_audiences": ['
     b'{"audience_type": "secret", "activation_type": "retarget"}]}',
     "An activated retarget audience is not (or no longer) available, or is activated twice"),
])
def test_advertiser_view_refuses_a_malformed_activation_list(room, offered_audiences, content, message):
    name = "get_audiences_for_advertiser"
    stderr = room.fails(name, [offered_audiences],
                        {"activated_audiences.json": lambda p: p.write_bytes(content)})
    assert "SafeError: " + message + "\n" in stderr
    assert "secret" not in stderr and "Traceback" not in stderr
    assert list((room.base / (name + "_failing") / "output").iterdir()) == []


@pytest.mark.parametrize("content", [b'["secret"]', b'{"activated_audiences": []}',
                                     b'{"advertiser_manifest_hash": "h", "activated_audiences": ["secret"]}'])
def test_publisher_view_refuses_a_list_of_another_shape(room, content):
    name = "get_audiences_for_publisher"
    stderr = room.fails(name, [], {"activated_audiences.json": lambda p: p.write_bytes(content)})
    assert ("SafeError: The file 'activated_audiences.json' does not hold an object with the keys "
            "'advertiser_manifest_hash' and 'activated_audiences'\n") in stderr
    assert "secret" not in stderr and "Traceback" not in stderr
    assert list((room.base / (name + "_failing") / "output").iterdir()) == []


def test_advertiser_view_refuses_offered_audiences_that_are_not_json(room):
    name = "get_audiences_for_advertiser"
    def not_json(path):
        path.parent.mkdir()
        path.write_text("{secret")

    stderr = room.fails(name, [], {"compute_available_audiences/available_audiences.json": not_json})
    assert "SafeError: The file 'available_audiences.json' is not valid JSON (line 1)\n" in stderr
    assert "secret" not in stderr


# Each malformed file is refused before anything is written, with an error
# that names the file and the row and holds none of the file's values (the
# Spark reader alone would read them as nulls, drop values or replace bytes).
@pytest.mark.parametrize("name, content, message", [
    ("ingest_matching", b"u1\nu2\n", "Row 1 of the matching file has 1 values, expected 2"),
    ("ingest_matching", b"u1,m1\nu2,m2,m3\n", "Row 2 of the matching file has 3 values, expected 2"),
    ("ingest_segments", b"u1\nu2\n", "Row 1 of the segments file has 1 values, expected 2"),
    ("ingest_segments", b"u1,news\nu2,caf\xe9\n", "Row 2 of the segments file is not UTF-8 text"),
    ("ingest_demographics", b"u1,18-24\n", "Row 1 of the demographics file has 2 values, expected 3"),
    ("ingest_embeddings", b"u1,s,0.5,0.1\nu2,s,0.5,abc\n",
     "Row 2 of the embeddings file holds a value that is not a number in column 4"),
    ("ingest_embeddings", b"u1,s,0.5\nu2,s,nan\n",
     "Row 2 of the embeddings file holds a value that is not a number in column 3"),
    ("ingest_embeddings", b"u1,s,0.5\nu\xff2,s,0.5\n", "Row 2 of the embeddings file is not UTF-8 text"),
])
def test_malformed_files_are_refused(room, name, content, message):
    dataset = name.split("_", 1)[1]
    stderr = room.fails(name, files={dataset: lambda path: path.write_bytes(content)})
    assert "SafeError: " + message + "\n" in stderr
    for value in ("caf", "abc", "m3"):
        assert value not in stderr
    written = sorted(p.name for p in (room.base / (name + "_failing") / "output").iterdir())
    assert written in ([], ["timer_report.csv"])


def test_scripts_run_standalone_in_a_container_layout(root):
    # A real process, as the container starts it: the frame unpacks the archive
    # into /tmp/vx-media-dcr and imports the package from there.
    from media_fixtures import package_archive
    from script_helpers import run_python, shipped_script

    (root / "input" / "vx_media_dcr.tar.gz").write_bytes(package_archive())
    write_config(root)
    overlap = {"overlap_statistics": [{"audience_type": "a", "advertiser_size": 400, "overlap_size": 200}]}
    (root / "input" / "overlap_basic").mkdir()
    (root / "input" / "overlap_basic" / "overlap.json").write_text(json.dumps(overlap, indent=2))
    script = root / "input" / "run.py"
    script.write_bytes(shipped_script(RUN_SCRIPTS / "compute_overlap_statistics.py"))
    result = run_python(script, root)
    assert result.returncode == 0, result.stderr
    assert read_json(root / "output" / "overlap.json") == overlap
    assert (root / "tmp" / "vx-media-dcr" / "vx_media_dcr" / "__init__.py").is_file()

    (root / "input" / "lm_dcr_config.json").unlink()
    result = run_python(script, root)
    assert result.returncode == 1
    assert result.stderr.strip().endswith(
        f"SafeError: Cannot load config from path '{root}/input/lm_dcr_config.json' as it does not exist")
