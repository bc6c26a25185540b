"""The vx_media_dcr package, unpacked from its packed archive, on a generated
room (media_fixtures): each operation's computed numbers."""

import importlib
import json
import sys

import numpy as np
import pandas as pd
import pytest

from media_fixtures import (audience_rows, demographic_rows, matching_rows, needs_spark,
                            segment_rows, user, write_csv)

pytestmark = needs_spark


def parquet_frame(path):
    return pd.read_parquet(path)


@pytest.fixture(scope="module")
def ingested(vx, tmp_path_factory, spark):
    """The datasets of the generated room, ingested (once per module)."""
    tmp_path = tmp_path_factory.mktemp("ingested")
    raw = tmp_path / "raw"
    write_csv(raw / "matching", matching_rows())
    write_csv(raw / "segments", segment_rows())
    write_csv(raw / "demographics", demographic_rows())
    raw.mkdir(exist_ok=True)
    pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]).to_parquet(
        raw / "dataset.parquet")
    out = {}

    def paths(output_dir):
        return vx.NodePaths(output_dir=output_dir, temp_dir=str(tmp_path))

    for name, call in (
        ("matching", lambda o: vx.ingest_matching(spark, paths(o), str(raw / "matching"))),
        ("segments", lambda o: vx.ingest_segments(spark, paths(o), str(raw / "segments"))),
        ("demographics", lambda o: vx.ingest_demographics(spark, paths(o), str(raw / "demographics"))),
        ("audiences", lambda o: vx.ingest_audiences(spark, paths(o), str(raw / "dataset.parquet"))),
    ):
        folder = tmp_path / f"ingest_{name}"
        folder.mkdir()
        call(str(folder))
        out[name] = folder
    return out


def test_ingestion_writes_typed_datasets_and_the_audience_report(ingested):
    matching = parquet_frame(ingested["matching"] / "matching.parquet")
    assert len(matching) == 1001 and list(matching.columns) == ["user_id", "matching_id"]
    demographics = parquet_frame(ingested["demographics"] / "demographics.parquet")
    assert demographics["age"].isna().sum() == 333  # the empty cells are nulls
    audiences = parquet_frame(ingested["audiences"] / "audiences.parquet")
    assert len(audiences) == 451 + 150 + 149
    report = json.loads((ingested["audiences"] / "report.json").read_text())
    assert report == {"audiences": {"num_ingested_rows": 760, "num_deduplicated_rows": 10}}
    timers = (ingested["audiences"] / "timer_report.csv").read_text().splitlines()
    assert timers[0] == "scope,start_ts,end_ts,total_seconds,nr,error,tags"
    assert {line.split(",")[0] for line in timers[1:]} >= {"ingest_audiences",
                                                          "ingest_audiences/import_data"}


def run_overlap(vx, spark, ingested, out, **kwargs):
    out.mkdir(exist_ok=True)
    vx.overlap_basic(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(out.parent)),
                     vx.OverlapSettings(matching_path=str(ingested["matching"] / "matching.parquet"),
                                        audiences_path=str(ingested["audiences"] / "audiences.parquet"),
                                        min_overlap_size_in_statistics=150, **kwargs))
    return json.loads((out / "overlap.json").read_text())


def test_overlap_statistics_threshold_and_matched_users(vx, spark, ingested, tmp_path):
    result = run_overlap(vx, spark, ingested, tmp_path / "overlap", add_noise=False)
    # dogs overlaps in 149 users, one short of the threshold
    assert result == {"overlap_statistics": [
        {"audience_type": "cats", "advertiser_size": 150, "overlap_size": 150},
        {"audience_type": "dogs", "advertiser_size": 149, "overlap_size": 0},
        {"audience_type": "shoes", "advertiser_size": 451, "overlap_size": 400},
    ]}
    matched = parquet_frame(tmp_path / "overlap" / "overlap.parquet")
    assert len(matched) == 400 + 150 + 149
    # u0000 shares m0000 and m9999 with "shoes": one row, the smallest id
    first = matched[(matched.user_id == user(0)) & (matched.audience_type == "shoes")]
    assert first.matching_id.tolist() == ["m0000"]
    statistics = parquet_frame(tmp_path / "overlap" / "overlap_statistics.parquet")
    assert statistics.values.tolist() == [["cats", 150, 150], ["dogs", 149, 0], ["shoes", 451, 400]]

    hidden = run_overlap(vx, spark, ingested, tmp_path / "hidden", add_noise=False,
                         hide_absolute_values_from_insights=True)
    assert hidden == {"overlap_statistics": [{"audience_type": t} for t in ("cats", "dogs", "shoes")]}


def test_overlap_noise_is_seeded_from_the_result_hash(vx, spark, ingested, tmp_path, monkeypatch):
    result_hash = "0a1b2c3d" + "ff" * 28
    monkeypatch.setenv("RESULT_HASH_HASH", result_hash)
    first = run_overlap(vx, spark, ingested, tmp_path / "first")
    second = run_overlap(vx, spark, ingested, tmp_path / "second")
    assert first == second
    # The generator is seeded with the hash's first four bytes, little endian,
    # and draws Laplace(0, 10) per audience type: advertiser size, then overlap.
    draws = np.random.RandomState(0x3D2C1B0A).laplace(0.0, 10.0, size=6)
    expected = []
    for k, (name, advertiser, overlap) in enumerate(
            [("cats", 150, 150), ("dogs", 149, 149), ("shoes", 451, 400)]):
        noisy_advertiser = round(max(advertiser + draws[2 * k], 0.0))
        noisy_overlap = round(max(overlap + draws[2 * k + 1], 0.0))
        noisy_overlap = 0 if noisy_overlap < 150 else noisy_overlap
        expected.append({"audience_type": name, "advertiser_size": noisy_advertiser,
                         "overlap_size": min(noisy_overlap, noisy_advertiser)})
    assert first == {"overlap_statistics": expected}
    assert [e["advertiser_size"] for e in expected] != [150, 149, 451]

    monkeypatch.setenv("RESULT_HASH_HASH", "ff" * 32)
    assert run_overlap(vx, spark, ingested, tmp_path / "other") != first


@pytest.fixture(scope="module")
def matched_room(vx, spark, ingested, tmp_path_factory):
    """The generated room after relevant users and overlap (without noise)."""
    tmp_path = tmp_path_factory.mktemp("matched")
    relevant = tmp_path / "compute_relevant_users"
    relevant.mkdir()
    vx.compute_relevant_users(spark, vx.NodePaths(output_dir=str(relevant), temp_dir=str(tmp_path)),
                              segments_path=str(ingested["segments"] / "segments.parquet"),
                              embeddings_path=None)
    run_overlap(vx, spark, ingested, tmp_path / "overlap_basic", add_noise=False)
    return dict(ingested, relevant=relevant, overlap=tmp_path / "overlap_basic")


def run_insights(vx, spark, room, out, demographics=True, **kwargs):
    out.mkdir()
    arguments = dict(
        overlap_path=str(room["overlap"] / "overlap.parquet"),
        audiences_path=str(room["audiences"] / "audiences.parquet"),
        segments_path=str(room["segments"] / "segments.parquet"),
        relevant_users_path=str(room["relevant"] / "relevant_users.parquet"),
        demographics_path=str(room["demographics"] / "demographics.parquet") if demographics else None,
        round_floats_to=3, min_postmatch_postround_segment_size=50,
        min_overlap_size_in_statistics=150, add_noise=False, drop_na_segments=True,
        store_results_as_csv=False, hide_absolute_values_from_insights=False)
    arguments.update(kwargs)
    vx.compute_data_insights(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(out.parent)),
                             vx.InsightsSettings(**arguments))
    return json.loads((out / "segments.json").read_text())


def aggregation(result, audience_type, columns):
    (audience,) = [a for a in result["audiences"] if a["audience_type"] == audience_type]
    (entry,) = [e for e in audience["aggregations"] if [a["column"] for a in e["aggregation"]] == columns]
    return entry


def test_relevant_users_come_from_the_segments_without_embeddings(matched_room):
    users = parquet_frame(matched_room["relevant"] / "relevant_users.parquet")
    # even users, users with i % 4 == 1, and users below 400 with i % 4 == 3
    assert len(users) == 850 and set(users.scope) == {"NO_SCOPE"}


def test_insights_affinity_thresholds_and_layout(vx, spark, matched_room, tmp_path):
    result = run_insights(vx, spark, matched_room, tmp_path / "insights")
    assert result["total_publisher"] == 850
    assert [a["audience_type"] for a in result["audiences"]] == ["cats", "dogs", "shoes"]
    assert [[a["column"] for a in e["aggregation"]] for e in result["audiences"][0]["aggregations"]] == [
        ["interest"], ["age"], ["gender"], ["interest", "age"], ["interest", "gender"], ["age", "gender"]]

    shoes = aggregation(result, "shoes", ["interest"])
    assert shoes["columns"] == ["interest", "affinity_ratio", "share_in_overlap",
                                "share_in_addressable_audience", "addressable_audience_size",
                                "count_users_overlap"]
    assert shoes["aggregation"] == [{"column": "interest", "possible_values": ["music", "sports"]}]
    # 400 matched users, 200 of them in each segment; 350 and 500 of 850 overall
    assert shoes["rows"] == [["music", 1.214, 0.5, 0.412, 350, 200],
                             ["sports", 0.85, 0.5, 0.588, 500, 200]]
    # all shoes users are "f" (475 of 850 users); no "m" user matched (count 0 < 50)
    assert aggregation(result, "shoes", ["gender"])["rows"] == [["f", 1.789, 1.0, 0.559, 475, 400]]
    assert aggregation(result, "shoes", ["age"])["aggregation"] == [
        {"column": "age", "possible_values": ["18-24", "25-34", "N/A"]}]
    # cats: 150 matched users, exactly the threshold; 75 per segment (>= 50)
    assert aggregation(result, "cats", ["interest"])["rows"] == [["music", 1.214, 0.5, 0.412, 350, 75],
                                                                ["sports", 0.85, 0.5, 0.588, 500, 75]]
    # dogs: 149 matched users, below the threshold: no row in any aggregation
    (dogs,) = [a for a in result["audiences"] if a["audience_type"] == "dogs"]
    assert len(dogs["aggregations"]) == 6 and all(e["rows"] == [] for e in dogs["aggregations"])
    # a segment size of 76 drops the cats rows (75 < 76)
    stricter = run_insights(vx, spark, matched_room, tmp_path / "stricter",
                            min_postmatch_postround_segment_size=76)
    assert aggregation(stricter, "cats", ["interest"])["rows"] == []
    assert aggregation(stricter, "shoes", ["interest"])["rows"] == shoes["rows"]


def test_insights_hide_absolute_values_and_noise(vx, spark, matched_room, tmp_path, monkeypatch):
    hidden = run_insights(vx, spark, matched_room, tmp_path / "hidden", demographics=False,
                          hide_absolute_values_from_insights=True)
    assert "total_publisher" not in hidden
    shoes = aggregation(hidden, "shoes", ["interest"])
    assert shoes["columns"] == ["interest", "affinity_ratio", "share_in_overlap",
                                "share_in_addressable_audience"]
    assert shoes["rows"] == [["music", 1.214, 0.5, 0.412], ["sports", 0.85, 0.5, 0.588]]
    assert [len(a["aggregations"]) for a in hidden["audiences"]] == [1, 1, 1]

    monkeypatch.setenv("RESULT_HASH_HASH", "5eed" * 16)
    first = run_insights(vx, spark, matched_room, tmp_path / "first", add_noise=True)
    second = run_insights(vx, spark, matched_room, tmp_path / "second", add_noise=True)
    assert first == second
    noisy = aggregation(first, "shoes", ["interest"])["rows"]
    assert [r[0] for r in noisy] == ["music", "sports"]
    # noise moves the counts, but only by a few units of its scale (10)
    assert first["total_publisher"] != 850 or [r[4:] for r in noisy] != [[350, 200], [500, 200]]
    assert all(abs(r[4] - e) < 100 and abs(r[5] - 200) < 100 for r, e in zip(noisy, [350, 500]))


def test_insights_without_segments_is_refused(vx, spark, matched_room, tmp_path):
    with pytest.raises(vx.MediaDcrError) as error:
        run_insights(vx, spark, matched_room, tmp_path / "insights",
                     segments_path=str(tmp_path / "missing" / "segments.parquet"))
    assert error.value.safe_str() == "Computation of data insights requires segments information"


@pytest.fixture(scope="module")
def training_data(vx, spark, matched_room, tmp_path_factory):
    out = tmp_path_factory.mktemp("prepare_training_data")
    room = matched_room
    vx.prepare_training_data(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(out.parent)),
                             vx.TrainingDataSettings(
        segments_file=str(room["segments"] / "segments.parquet"),
        overlap_file=str(room["overlap"] / "overlap.parquet"),
        overlap_statistics_file=str(room["overlap"] / "overlap.json"),
        relevant_users_path=str(room["relevant"] / "relevant_users.parquet"),
        matching_file=str(room["matching"] / "matching.parquet"),
        demographics_file=str(room["demographics"] / "demographics.parquet"), embeddings_file=None))
    return out


def test_training_data_one_hot_features_labels_and_description(training_data):
    description = json.loads((training_data / "training_data.json").read_text())
    assert description == {
        "scopes": ["NO_SCOPE"], "total_num_users_across_scopes": 850,
        "path": "training_data.parquet",
        "columns": ["user_id", "scope", "matchable", "at_0", "at_1", "at_2", "s_0", "s_1",
                    "age_0", "age_1", "gender_0", "gender_1"],
        "encoded_scopes": {"NO_SCOPE": "scope_0"},
        "encoded_audience_types": {"cats": "at_0", "dogs": "at_1", "shoes": "at_2"},
        "encoded_segments": {"music": "s_0", "sports": "s_1"},
        "encoded_age_values": {"18-24": "age_0", "25-34": "age_1"},
        "encoded_gender_values": {"f": "gender_0", "m": "gender_1"},
    }
    assert (training_data / "training_data.parquet" / "scope=scope_0").is_dir()
    rows = parquet_frame(training_data / "training_data.parquet").set_index("user_id")
    assert len(rows) == 850
    features = ["matchable", "at_0", "at_1", "at_2", "s_0", "s_1", "age_0", "age_1", "gender_0",
                "gender_1"]
    # u0003: in all three audiences, music, 18-24, f
    assert rows.loc[user(3), features].tolist() == [1, 1, 1, 1, 1, 0, 1, 0, 1, 0]
    # u0149: cats and shoes, not dogs; music; 25-34 (149 % 3 == 2 is unknown: no age)
    assert rows.loc[user(149), features].tolist() == [1, 1, 0, 1, 1, 0, 0, 0, 1, 0]
    # u0998: no audience; sports; unknown age; m
    assert rows.loc[user(998), features].tolist() == [1, 0, 0, 0, 0, 1, 0, 0, 0, 1]
    assert rows[["at_0", "at_1", "at_2"]].sum().tolist() == [150, 149, 400]


def score(vx, spark, training_data, out, model_types, evaluation, store):
    out.mkdir()
    vx.score_users(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(out.parent)),
                   vx.ScoringSettings(training_data_dir_path=str(training_data),
                                      model_evaluation_config=evaluation, model_types=model_types,
                                      store_scored_users=store))
    return json.loads((out / "scored_users.json").read_text())["scored_users"]


@pytest.fixture(scope="module")
def scored(vx, spark, training_data, tmp_path_factory):
    out = tmp_path_factory.mktemp("score") / "score_users"
    evaluation = vx.ModelEvaluationConfig([], [vx.ModelEvaluationRocCurve()])
    return out, score(vx, spark, training_data, out, [vx.ModelType.XGB], evaluation, True)


def test_scoring_selects_the_top_users_and_stores_them(scored):
    out, (model,) = scored
    assert model["model_name"] == "XGB"
    results = {r["audience_type"]: r for r in model["results"]}
    assert sorted(results) == ["cats", "dogs", "shoes"]
    shoes = results["shoes"]
    assert shoes["publisher_population_size"] == 850
    assert shoes["path"] == "scored-users_model-xgb_audience-at_2.parquet"
    # the first int(0.3 * 850) = 255 users, and one non-seed user per seed user among them
    assert shoes["num_users"] == 255 + shoes["num_audience_users_in_overlap"]
    # "shoes" users are "f" users, most with music: the model finds them
    assert shoes["num_audience_users_in_overlap"] >= 200
    curve = shoes["model_quality"]["post_merge"]["roc_curve"]["data"]
    assert curve["auc"] > 0.85 and curve["test_set_size"] == 85
    assert 0 < curve["test_set_positive_examples_size"] < 85
    stored = parquet_frame(out / shoes["path"])
    assert list(stored.columns) == ["user_id", "score", "in_overlap"]
    assert len(stored) == shoes["num_users"]
    assert stored.score.is_monotonic_decreasing
    head = stored.iloc[:255]
    assert int(head.in_overlap.sum()) == shoes["num_audience_users_in_overlap"]
    assert set(stored.iloc[255:].in_overlap) <= {0}
    expected_in_overlap = stored.user_id.map(lambda u: int(int(u[1:]) < 400))
    assert stored.in_overlap.tolist() == expected_in_overlap.tolist()


def test_each_model_type_scores_and_evaluates(vx, spark, training_data, tmp_path):
    evaluation = vx.ModelEvaluationConfig([vx.ModelEvaluationJaccard()], [vx.ModelEvaluationRocCurve()])
    models = score(vx, spark, training_data, tmp_path / "evaluation",
                   [vx.ModelType.XGB, vx.ModelType.LOGIT, vx.ModelType.KNN], evaluation, False)
    assert [m["model_name"] for m in models] == ["XGB", "LOGIT", "KNN"]
    for model in models:
        (shoes,) = [r for r in model["results"] if r["audience_type"] == "shoes"]
        assert shoes["path"] is None and shoes["model_name"] == model["model_name"]
        assert shoes["model_quality"]["post_merge"]["roc_curve"]["data"]["auc"] > 0.85
        (pre,) = shoes["model_quality"]["pre_merge"]["jaccard"]
        assert pre["scope"] == "scope_0" and len(pre["data"]["scores"]) == 101
    assert not list((tmp_path / "evaluation").glob("*.parquet"))

    with pytest.raises(vx.MediaDcrError) as error:
        score(vx, spark, training_data, tmp_path / "unknown", ["FOREST"], None, False)
    assert error.value.safe_str() == "Unknown model type: FOREST"


def test_howso_without_its_engine_is_refused_before_any_work(vx, spark, training_data, tmp_path,
                                                            monkeypatch):
    # A None entry in sys.modules fails the import as a missing package does.
    for name in ("howso", "howso.engine"):
        monkeypatch.setitem(sys.modules, name, None)
    with pytest.raises(vx.MediaDcrError) as error:
        score(vx, spark, training_data, tmp_path / "howso", [vx.ModelType.XGB, "HOWSO"], None, True)
    assert error.value.safe_str() == (
        "The model type HOWSO needs the package howso-engine, which this environment lacks")
    # the XGB models before it were never trained: no list was stored
    assert not list((tmp_path / "howso").glob("*.parquet"))
    assert not (tmp_path / "howso" / "scored_users.json").exists()


def test_roc_curve_on_a_known_set(vx):
    data = vx.ModelEvaluationRocCurve().evaluate([0, 0, 1, 1], [0.1, 0.4, 0.35, 0.8])
    assert data["auc"] == pytest.approx(0.75)
    assert data["fpr"] == [0.0, 0.0, 0.5, 0.5, 1.0]
    assert data["tpr"] == [0.0, 0.5, 0.5, 1.0, 1.0]
    assert data["reach"] == [0.0, 0.25, 0.5, 0.75, 1.0]
    assert (data["test_set_size"], data["test_set_positive_examples_size"]) == (4, 2)
    jaccard = vx.ModelEvaluationJaccard().evaluate([0, 0, 1, 1], [0.1, 0.4, 0.35, 0.8])["scores"]
    # above 0.35 the predicted users are {0.4, 0.8}: one of three users in either set is both
    assert jaccard[35] == {"score": pytest.approx(1 / 3), "threshold": 0.35}
    assert jaccard[40] == {"score": 0.5, "threshold": 0.4}
    with pytest.raises(vx.MediaDcrError) as error:
        vx.ModelEvaluationRocCurve().evaluate([0, 1], [0.5])
    assert error.value.safe_str() == "Predicted and test label vectors have unequal length"
    with pytest.raises(vx.MediaDcrError) as error:
        vx.ModelEvaluationConfig.from_json({"preScopeMerge": ["LIFT"], "postScopeMerge": []})
    assert error.value.safe_str() == "Unsupported evaluation type: LIFT"
    assert vx.ModelEvaluationConfig.from_json(
        {"preScopeMerge": [{"JACCARD": None}], "postScopeMerge": ["ROC_CURVE"]}) == \
        vx.ModelEvaluationConfig([vx.ModelEvaluationJaccard()], [vx.ModelEvaluationRocCurve()])


def available(vx, spark, out, scored_dir=None, overlap=None, matching=None, **flags):
    out.mkdir(exist_ok=True)
    arguments = dict(enable_lookalike=False, enable_retargeting=False,
                     enable_exclusion_targeting=False)
    arguments.update(flags)
    vx.compute_available_audiences(
        spark, vx.NodePaths(output_dir=str(out), temp_dir=str(out.parent)),
        vx.AvailableAudiencesSettings(scored_users_dir=scored_dir and str(scored_dir),
                                      overlap_path=overlap and str(overlap),
                                      matching_path=matching and str(matching), **arguments))
    return json.loads((out / "available_audiences.json").read_text())["available_audiences"]


def test_available_audiences_of_each_scheme(vx, spark, matched_room, scored, tmp_path):
    scored_dir, (model,) = scored
    result = available(vx, spark, tmp_path / "all", scored_dir,
                       matched_room["overlap"] / "overlap.parquet",
                       matched_room["matching"] / "matching.parquet", enable_lookalike=True,
                       enable_retargeting=True, enable_exclusion_targeting=True)
    assert result["retarget"] == [{"audience_type": "cats", "size": 150},
                                  {"audience_type": "dogs", "size": 0},
                                  {"audience_type": "shoes", "size": 400}]
    # 1001 distinct publisher matching ids, less the overlap
    assert result["exclusion_targeting"] == [{"audience_type": "cats", "size": 851},
                                             {"audience_type": "dogs", "size": 1001},
                                             {"audience_type": "shoes", "size": 601}]
    (shoes_result,) = [r for r in model["results"] if r["audience_type"] == "shoes"]
    (shoes,) = [a for a in result["lookalike"] if a["audience_type"] == "shoes"]
    assert shoes["addressable_audience_size"] == 850
    assert shoes["seed_audience_size"] == shoes_result["num_audience_users_in_overlap"]
    # 255 users beyond the seed of 850: reaches of 1 to 30 percent
    assert [f["reach"] for f in shoes["filtered_audiences"]] == list(range(1, 31))
    assert shoes["filtered_audiences"][9]["size"] == 85
    quality = shoes["filtered_audiences"][9]["quality"]["roc_curve"]
    assert set(quality) == {"tpr", "fpr", "score"} and 0 <= quality["score"] <= 1
    assert all(v == round(v, 2) for v in shoes["quality"]["roc_curve"]["tpr"])

    only_retarget = available(vx, spark, tmp_path / "retarget", None,
                              matched_room["overlap"] / "overlap.parquet", enable_retargeting=True)
    assert only_retarget["lookalike"] == [] and only_retarget["exclusion_targeting"] == []


@pytest.mark.parametrize("num_users, seed, population, reaches", [
    (134, 100, 1000, [1, 2, 3]),      # 34 of 1000: 3.4 percent
    (170, 100, 1000, list(range(1, 8))),
    (680, 100, 1000, list(range(1, 59))),
    (104, 100, 1000, []),             # 0.4 percent rounds to none
])
def test_lookalike_reach_grid(vx, num_users, seed, population, reaches):
    audience = importlib.import_module("vx_media_dcr.common.metrics").lookalike_audience(
        {"audience_type": "a", "num_users": num_users, "num_audience_users_in_overlap": seed,
         "publisher_population_size": population, "model_quality": None})
    assert [f["reach"] for f in audience["filtered_audiences"]] == reaches
    assert all(f["size"] == round(f["reach"] * population / 100) for f in audience["filtered_audiences"])
    assert audience["quality"] is None


@pytest.mark.parametrize("flags, inputs, message", [
    ({}, {}, "This data room was not configured to support any activation scheme"),
    ({"enable_lookalike": True}, {}, "No input directory with scored users specified"),
    ({"enable_retargeting": True}, {}, "No overlap statistics available as input"),
    ({"enable_exclusion_targeting": True}, {"overlap": True},
     "Matching file not available as input"),
    ({"enable_lookalike": True}, {"two_models": True},
     "Unable to proceed with scored users originating from multiple model types"),
])
def test_available_audiences_refusals(vx, spark, matched_room, tmp_path, flags, inputs, message):
    scored_dir = None
    if inputs.get("two_models"):
        scored_dir = tmp_path / "scored"
        scored_dir.mkdir()
        (scored_dir / "scored_users.json").write_text(json.dumps({"scored_users": [
            {"model_name": "XGB", "results": []}, {"model_name": "KNN", "results": []}]}))
    overlap = matched_room["overlap"] / "overlap.parquet" if inputs.get("overlap") else None
    with pytest.raises(vx.MediaDcrError) as error:
        available(vx, spark, tmp_path / "out", scored_dir, overlap, **flags)
    assert error.value.safe_str() == message


ACTIVATION_LIST = {"advertiser_manifest_hash": "abc", "activated_audiences": [
    {"audience_type": "shoes", "activation_type": "lookalike", "reach": 10,
     "exclude_seed_audience": False, "is_published": True},
    {"audience_type": "shoes", "activation_type": "lookalike", "reach": 10,
     "exclude_seed_audience": False, "is_published": True},
    {"audience_type": "cats", "activation_type": "lookalike", "reach": 5,
     "exclude_seed_audience": True, "is_published": False},
    {"audience_type": "shoes", "activation_type": "retarget", "is_published": True},
    {"audience_type": "cats", "activation_type": "exclusion_targeting", "is_published": True},
    {"audience_type": "dogs", "activation_type": "retarget", "is_published": False},
    {"audience_type": "x' OR '1'='1", "activation_type": "retarget", "is_published": True},
]}


@pytest.fixture(scope="module")
def lookalike_lists(vx, spark, scored, tmp_path_factory):
    scored_dir, _ = scored
    base = tmp_path_factory.mktemp("persist")
    (base / "activated_audiences.json").write_text(json.dumps(ACTIVATION_LIST))
    out = base / "persist_lookalike_audience_users"
    out.mkdir()
    vx.create_activated_audiences(spark, vx.NodePaths(output_dir=str(out), temp_dir=str(base)),
                                  scored_users_dir=str(scored_dir),
                                  activated_audiences_path=str(base / "activated_audiences.json"))
    return base


def test_lookalike_user_lists(lookalike_lists, scored):
    scored_dir, (model,) = scored
    out = lookalike_lists / "persist_lookalike_audience_users"
    index = json.loads((out / "activated_audience_users.json").read_text())
    results = {r["audience_type"]: r for r in model["results"]}
    expected = []
    for position, audience, reach in ((0, "shoes", 10), (2, "cats", 5)):
        r = results[audience]
        addressable = r["num_users"] - r["num_audience_users_in_overlap"]
        ratio = addressable / r["publisher_population_size"]
        expected.append({"audience_type": audience, "reach": reach,
                         "num_users": min(int(reach / 100 / ratio * addressable), addressable),
                         "users_file": f"users_{position}.csv"})
    # the repeated (shoes, 10) entry makes no second list
    assert index == {"activated_audiences": expected}
    assert (out / "activated_audience_users.json").read_text().startswith('{\n  "activated_audiences"')
    assert not (out / "users_1.csv").exists()
    for entry in expected:
        stored = parquet_frame(scored_dir / results[entry["audience_type"]]["path"])
        if entry["audience_type"] == "cats":  # the seed audience is left out
            stored = stored[stored.in_overlap == 0]
        stored = stored.sort_values(["score", "user_id"], ascending=[False, True], kind="mergesort")
        lines = (out / entry["users_file"]).read_text().splitlines()
        assert lines == stored.user_id.tolist()[:entry["num_users"]]


def test_lookalike_list_of_an_unscored_audience_is_refused(vx, spark, scored, tmp_path):
    scored_dir, _ = scored
    (tmp_path / "list.json").write_text(json.dumps({"advertiser_manifest_hash": None, "activated_audiences": [
        {"audience_type": "birds", "activation_type": "lookalike", "reach": 5}]}))
    with pytest.raises(vx.MediaDcrError) as error:
        vx.create_activated_audiences(spark, vx.NodePaths(output_dir=str(tmp_path), temp_dir=str(tmp_path)),
                                      scored_users_dir=str(scored_dir),
                                      activated_audiences_path=str(tmp_path / "list.json"))
    assert error.value.safe_str() == "No set of scored users exists for requested audience type 'birds'"


def user_list(vx, spark, room, lists, tmp_path, audience_type, activation_type, reach=None,
              published=True):
    out = tmp_path / "out"
    out.mkdir(exist_ok=True)
    lookalike_dir = lists / "persist_lookalike_audience_users"
    vx.get_activated_audience(
        spark, vx.RequestedAudience(audience_type, reach, activation_type),
        vx.NodePaths(output_dir=str(out), temp_dir=str(tmp_path)),
        vx.ActivatedAudienceSettings(
            activated_audiences_path=str(lists / "activated_audiences.json"),
            lookalike_audiences_dir=str(lookalike_dir),
            lookalike_audiences_config_path=str(lookalike_dir / "activated_audience_users.json"),
            overlap_path=str(room["overlap"] / "overlap.parquet"),
            matching_path=str(room["matching"] / "matching.parquet"),
            output_csv_path=str(out / "audience_users.csv"), require_is_published=published))
    return (out / "audience_users.csv").read_text().splitlines()


def test_user_lists_of_each_activation_type(vx, spark, matched_room, lookalike_lists, tmp_path):
    args = (vx, spark, matched_room, lookalike_lists, tmp_path)
    assert user_list(*args, "shoes", "retarget") == [user(i) for i in range(400)]
    assert user_list(*args, "cats", "exclusion_targeting") == [user(i) for i in range(150, 1000)]
    lookalike = lookalike_lists / "persist_lookalike_audience_users" / "users_0.csv"
    assert user_list(*args, "shoes", "lookalike", 10) == lookalike.read_text().splitlines()
    # unpublished entries are for the advertiser only
    assert user_list(*args, "dogs", "retarget", published=False) == [user(i) for i in range(149)]


@pytest.mark.parametrize("audience_type, activation_type, reach, message", [
    ("dogs", "retarget", None, "The requested audience 'dogs' is not available"),
    ("cats", "lookalike", 5, "The requested audience 'cats' is not available"),
    ("shoes", "lookalike", 20, "The requested audience 'shoes' is not available"),
    ("shoes", "exclusion_targeting", None, "The requested audience 'shoes' is not available"),
    ("shoes", "broadcast", None, "Unknown activation type: 'broadcast'"),
    # an allowed type that the overlap does not know; it is compared, never run as SQL
    ("x' OR '1'='1", "retarget", None, "Audience type 'x' OR '1'='1' does not exist"),
])
def test_user_list_refusals(vx, spark, matched_room, lookalike_lists, tmp_path, audience_type,
                            activation_type, reach, message):
    with pytest.raises(vx.MediaDcrError) as error:
        user_list(vx, spark, matched_room, lookalike_lists, tmp_path, audience_type, activation_type, reach)
    assert error.value.safe_str() == message
    assert not (tmp_path / "out" / "audience_users.csv").exists()


GIB = 1 << 30
MIB = 1 << 20


@pytest.mark.parametrize("cgroup, extra_room, size, expected", [
    # no cgroup file: 4 GiB assumed; an empty input gives 200 partitions
    (None, None, 0, ["200", "200", "4", str(3 * GIB)]),
    # 7 GiB for Spark over 4 processors: at most 298 MiB per partition, halved
    # to 37.25 MiB (another halving would go below 32 MiB): 100 MiB in 3 parts
    (("memory.max", str(8 * GIB)), None, 100 * MIB, ["3", "3", "4", str(7 * GIB)]),
    # cgroup v1, and no extra room given: 512 MiB are kept
    (("memory/memory.limit_in_bytes", str(2 * GIB)), 0, 10 * MIB,
     ["1", "1", "4", str(2 * GIB - 512 * MIB)]),
    # cgroup v1 without a limit: the machine's available memory (11 GiB of
    # 16), less the 1 GiB kept by default
    (("memory/memory.limit_in_bytes", "9223372036854771712"), None, 0,
     ["200", "200", "4", str(10 * GIB)]),
])
def test_spark_settings_from_the_container(vx, tmp_path, monkeypatch, capsys, cgroup, extra_room,
                                           size, expected):
    # The root is read when the memory is looked up, not when the package
    # was imported (under another root).
    root = tmp_path / "root"
    monkeypatch.setenv("TZR_TEST_ROOT", str(root))
    cgroup_dir = str(root) + vx.utils.CGROUP_V2_LIMIT.rsplit("/", 1)[0]
    import pathlib
    import shutil

    shutil.rmtree(cgroup_dir, ignore_errors=True)
    if cgroup:
        path = pathlib.Path(cgroup_dir) / cgroup[0]
        path.parent.mkdir(parents=True)
        path.write_text(cgroup[1] + "\n")
    monkeypatch.setattr(vx.utils.os, "cpu_count", lambda: 4)
    # A fixed machine: what is available moves with whatever else runs.
    import collections

    import psutil

    memory = collections.namedtuple("memory", "total available")(16 * GIB, 11 * GIB)
    monkeypatch.setattr(psutil, "virtual_memory", lambda: memory)
    data = tmp_path / "input.csv"
    with open(data, "wb") as f:
        f.truncate(size)
    arguments = {} if extra_room is None else {"heap_size_extra_room": extra_room}
    settings = vx.utils.get_spark_config([str(data)], **arguments)
    assert settings == list(zip(["spark.sql.shuffle.partitions", "spark.default.parallelism",
                                 "spark.driver.cores", "spark.driver.memory"], expected))
    printed = capsys.readouterr().out
    assert ("Unable to determine available memory from cgroup, assuming 4G" in printed) == (cgroup is None)
    shutil.rmtree(cgroup_dir, ignore_errors=True)
    with pytest.raises(ValueError, match="is neither a file nor a directory"):
        vx.utils.get_spark_config([str(tmp_path / "missing")])


@pytest.mark.parametrize("rows, message", [
    ([], "Unable to determine number of embeddings"),
    ([("u1", "news")], "Number of embeddings cannot be zero"),
])
def test_embeddings_without_values_are_refused(vx, spark, tmp_path, rows, message):
    write_csv(tmp_path / "embeddings", rows)
    with pytest.raises(vx.MediaDcrError) as error:
        vx.ingest_embeddings(spark, vx.NodePaths(output_dir=str(tmp_path), temp_dir=str(tmp_path)),
                             str(tmp_path / "embeddings"))
    assert error.value.safe_str() == message


def test_population_needs_segments_or_embeddings(vx, spark, tmp_path):
    with pytest.raises(vx.MediaDcrError) as error:
        vx.compute_relevant_users(spark, vx.NodePaths(output_dir=str(tmp_path), temp_dir=str(tmp_path)),
                                  segments_path=None, embeddings_path=None)
    assert error.value.safe_str() == ("Computing the population of publisher users requires either "
                                      "segments or embeddings information")


def test_missing_configuration_and_holdout_refusals(vx, spark, tmp_path):
    with pytest.raises(vx.MediaDcrError) as error:
        vx.load_config(str(tmp_path / "lm_dcr_config.json"))
    assert error.value.safe_str() == (f"Cannot load config from path '{tmp_path}/lm_dcr_config.json' "
                                      "as it does not exist")
    # nine matchable users: a tenth of them is no one
    training = tmp_path / "training"
    training.mkdir()
    pd.DataFrame({"user_id": [user(i) for i in range(20)], "scope": "scope_0",
                  "matchable": [int(i < 9) for i in range(20)], "at_0": [i % 2 for i in range(20)],
                  "s_0": [1] * 20}).to_parquet(training / "training_data.parquet", partition_cols=["scope"])
    (training / "training_data.json").write_text(json.dumps({
        "scopes": ["NO_SCOPE"], "total_num_users_across_scopes": 20, "path": "training_data.parquet",
        "columns": ["user_id", "scope", "matchable", "at_0", "s_0"],
        "encoded_scopes": {"NO_SCOPE": "scope_0"}, "encoded_audience_types": {"a": "at_0"},
        "encoded_segments": {"x": "s_0"}, "encoded_age_values": None, "encoded_gender_values": None}))
    with pytest.raises(vx.MediaDcrError) as error:
        score(vx, spark, training, tmp_path / "scored", [vx.ModelType.XGB], None, False)
    assert error.value.safe_str() == "Not enough users in seed audience to create holdout test set"
