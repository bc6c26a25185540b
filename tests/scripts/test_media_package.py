"""The vx_media_dcr package, unpacked from its packed archive, on a generated
room (media_fixtures): each operation's computed numbers."""

import json
import math

import numpy as np
import pandas as pd
import pytest

from media_fixtures import (audience_rows, demographic_rows, embedding_rows, matching_rows,
                            needs_spark, segment_rows, spark, user, vx, write_csv)  # noqa: F401

pytestmark = needs_spark


def parquet_frame(path):
    return pd.read_parquet(path)


@pytest.fixture
def ingested(vx, tmp_path, spark):
    """The five datasets of the generated room, ingested."""
    raw = tmp_path / "raw"
    write_csv(raw / "matching", matching_rows())
    write_csv(raw / "segments", segment_rows())
    write_csv(raw / "demographics", demographic_rows())
    raw.mkdir(exist_ok=True)
    pd.DataFrame(audience_rows(), columns=["matching_id", "audience_type"]).to_parquet(
        raw / "dataset.parquet")
    out = {}
    for name, call in (
        ("matching", lambda o: vx.ingest_matching(output_dir=o, ss=spark, csv_path=str(raw / "matching"), temp_dir=str(tmp_path))),
        ("segments", lambda o: vx.ingest_segments(output_dir=o, ss=spark, csv_path=str(raw / "segments"), temp_dir=str(tmp_path))),
        ("demographics", lambda o: vx.ingest_demographics(output_dir=o, ss=spark, csv_path=str(raw / "demographics"), temp_dir=str(tmp_path))),
        ("audiences", lambda o: vx.ingest_audiences(output_dir=o, ss=spark, path=str(raw / "dataset.parquet"), temp_dir=str(tmp_path))),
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
    vx.overlap_basic(ss=spark, matching_path=str(ingested["matching"] / "matching.parquet"),
                     audiences_path=str(ingested["audiences"] / "audiences.parquet"),
                     min_overlap_size_in_statistics=150, output_dir=str(out),
                     temp_dir=str(out.parent), **kwargs)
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
