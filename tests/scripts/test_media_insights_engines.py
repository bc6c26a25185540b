"""Media insights v3 (SQLite engine) and v4 (Spark engine, local[2]) over the
same generated room: the same overlap statistics, the same insights rows
and the same retargeting and exclusion-targeting user lists. Noise is off
here, so "within noise" is equality; the noised runs are the scripts'
tests."""

import io
import json
import sys
import tarfile

import pytest

from media_fixtures import _forget_package, needs_spark, write_csv
from script_helpers import DOUBLES, read_json
from test_media_insights_sqlite import (archive, audience_rows, demographic_rows,
                                        matching_rows, segment_rows)

pytestmark = needs_spark

REQUESTS = [("shoppers", "retarget"), ("cats@@20", "retarget"),
            ("shoppers", "exclusion_targeting"), ("dogs", "exclusion_targeting")]
ACTIVATION = {"advertiser_manifest_hash": None, "activated_audiences": [
    {"audience_type": t, "activation_type": k, "is_published": True} for t, k in REQUESTS]}


def write_inputs(folder):
    write_csv(folder / "audiences.csv", audience_rows())
    write_csv(folder / "matching.csv", matching_rows())
    write_csv(folder / "segments.csv", segment_rows())
    write_csv(folder / "demographics.csv", demographic_rows())
    (folder / "activated_audiences.json").write_text(json.dumps(ACTIVATION))


def user_lists(requested_audience, run):
    lists = {}
    for audience_type, kind in REQUESTS:
        path = run(requested_audience(audience_type=audience_type, reach=None,
                                      activation_type=kind), f"{kind}_{audience_type}.csv")
        lists[(audience_type, kind)] = path.read_text().split()
    return lists


@pytest.fixture(scope="module")
def sqlite_room(tmp_path_factory):
    """The v3 package's operations, noise off."""
    base = tmp_path_factory.mktemp("v3_engine")
    write_inputs(base)
    unpacked = base / "package"
    with tarfile.open(fileobj=io.BytesIO(archive("v3"))) as packed:
        packed.extractall(unpacked)
    _forget_package()
    with pytest.MonkeyPatch.context() as patch:
        patch.syspath_prepend(str(unpacked))
        if str(DOUBLES) not in sys.path:
            patch.syspath_prepend(str(DOUBLES))
        from vx_media_dcr import media_insights_sqlite as v3

        out = {}
        for name in ("audiences", "matching", "segments", "demographics", "relevant", "overlap",
                     "insights", "available", "lists"):
            out[name] = base / name
            out[name].mkdir()
        def writing_to(name):
            return v3.NodePaths(output_dir=str(out[name]))

        v3.ingest_audiences(writing_to("audiences"), csv_path=str(base / "audiences.csv"))
        v3.ingest_matching(writing_to("matching"),
                           audiences_db_path=str(out["audiences"] / "audiences.db"),
                           matching_csv_path=str(base / "matching.csv"))
        v3.ingest_segments(writing_to("segments"), csv_path=str(base / "segments.csv"))
        v3.ingest_demographics(writing_to("demographics"),
                               csv_path=str(base / "demographics.csv"))
        relevant = str(out["relevant"] / "relevant_users.db")
        v3.compute_relevant_users(db_path=relevant, paths=writing_to("relevant"),
                                  segments_path=str(out["segments"] / "segments.db"))
        overlap = str(out["overlap"] / "overlap.db")
        v3.overlap_basic(db_path=overlap, paths=writing_to("overlap"),
                         audiences_path=str(out["audiences"] / "audiences.db"),
                         matching_path=str(out["matching"] / "matching.db"),
                         min_overlap_size_in_statistics=150, add_noise=False)
        v3.compute_data_insights(writing_to("insights"), v3.InsightsInputs(
            db_path=str(out["insights"] / "db.db"),
            overlap_path=overlap, audiences_path=str(out["audiences"] / "audiences.db"),
            matching_path=str(out["matching"] / "matching.db"),
            segments_path=str(out["segments"] / "segments.db"), relevant_users_path=relevant,
            demographics_path=str(out["demographics"] / "demographics.db"), add_noise=False))
        v3.compute_available_audiences(
            writing_to("available"), scored_users_dir=None, overlap_path=overlap,
            matching_path=str(out["matching"] / "matching.db"), enable_lookalike=False,
            enable_retargeting=True, enable_exclusion_targeting=True)

        def run(request, name):
            path = out["lists"] / name
            v3.get_activated_audience(writing_to("lists"), v3.ActivatedAudienceInputs(
                requested_audience=request,
                activated_audiences_path=str(base / "activated_audiences.json"),
                lookalike_audiences_dir=str(base), lookalike_audiences_config_path="none",
                overlap_db_path=overlap, matching_db_path=str(out["matching"] / "matching.db"),
                output_csv_path=str(path)))
            return path

        lists = user_lists(v3.RequestedAudience, run)
    _forget_package()
    return out, lists


@pytest.fixture(scope="module")
def spark_room(sqlite_room, tmp_path_factory, vx, spark):
    """The v4 package's operations (the Spark engine), noise off."""
    base = tmp_path_factory.mktemp("v4_engine")
    write_inputs(base)
    (base / "scratch").mkdir()
    scratch = str(base / "scratch")
    out = {}
    for name in ("audiences", "matching", "segments", "demographics", "relevant", "overlap",
                 "insights", "available", "lists"):
        out[name] = base / name
        out[name].mkdir()
    ss = spark

    def node(name):
        return vx.NodePaths(output_dir=str(out[name]), temp_dir=scratch)

    vx.ingest_audiences(ss, node("audiences"), path=str(base / "audiences.csv"))
    vx.ingest_matching(ss, node("matching"), csv_path=str(base / "matching.csv"))
    vx.ingest_segments(ss, node("segments"), csv_path=str(base / "segments.csv"))
    vx.ingest_demographics(ss, node("demographics"), csv_path=str(base / "demographics.csv"))
    segments = str(out["segments"] / "segments.parquet")
    vx.compute_relevant_users(ss, node("relevant"), segments_path=segments)
    audiences = str(out["audiences"] / "audiences.parquet")
    matching = str(out["matching"] / "matching.parquet")
    vx.overlap_basic(ss, node("overlap"), vx.OverlapSettings(
        matching_path=matching, audiences_path=audiences, min_overlap_size_in_statistics=150,
        add_noise=False))
    overlap = str(out["overlap"] / "overlap.parquet")
    vx.compute_data_insights(ss, node("insights"), vx.InsightsSettings(
        overlap_path=overlap, audiences_path=audiences, segments_path=segments,
        relevant_users_path=str(out["relevant"] / "relevant_users.parquet"),
        demographics_path=str(out["demographics"] / "demographics.parquet"),
        min_postmatch_postround_segment_size=100, add_noise=False))
    vx.compute_available_audiences(ss, node("available"), vx.AvailableAudiencesSettings(
        enable_lookalike=False, enable_retargeting=True, enable_exclusion_targeting=True,
        scored_users_dir=None, overlap_path=overlap, matching_path=matching))

    def run(request, name):
        path = out["lists"] / name
        vx.get_activated_audience(ss, request, node("lists"), vx.ActivatedAudienceSettings(
            activated_audiences_path=str(base / "activated_audiences.json"),
            lookalike_audiences_dir=str(base), lookalike_audiences_config_path="none",
            overlap_path=overlap, matching_path=matching, output_csv_path=str(path)))
        return path

    return out, user_lists(vx.RequestedAudience, run)


def test_same_overlap_statistics(sqlite_room, spark_room):
    assert read_json(sqlite_room[0]["overlap"] / "overlap.json") == \
        read_json(spark_room[0]["overlap"] / "overlap.json")


def test_same_available_audiences(sqlite_room, spark_room):
    v3 = read_json(sqlite_room[0]["available"] / "available_audiences.json")["available_audiences"]
    v4 = read_json(spark_room[0]["available"] / "available_audiences.json")["available_audiences"]
    assert v3["retarget"] == v4["retarget"]
    assert v3["exclusion_targeting"] == v4["exclusion_targeting"]


def test_same_user_lists(sqlite_room, spark_room):
    assert sqlite_room[1] == spark_room[1]
    assert len(sqlite_room[1][("shoppers", "retarget")]) == 300


def _rows_by_audience(path):
    """(audience type without its reach, aggregation columns) -> rows. v4
    keeps the reach in the type's name; v3 splits it off."""
    insights = read_json(path)
    rows = {}
    for audience in insights["audiences"]:
        name = audience["audience_type"].split("@@")[0]
        for aggregation in audience["aggregations"]:
            rows[(name, tuple(aggregation["columns"]))] = aggregation["rows"]
    return insights["total_publisher"], rows


def test_same_insights(sqlite_room, spark_room):
    v3_total, v3 = _rows_by_audience(sqlite_room[0]["insights"] / "segments.json")
    v4_total, v4 = _rows_by_audience(spark_room[0]["insights"] / "segments.json")
    assert v3_total == v4_total
    assert v3 == v4
    assert any(v3.values())
