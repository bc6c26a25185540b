"""A generated media room of a few thousand rows, written as the ingestion
writes it (Parquet datasets), and its overlap and insight counts computed
here with pandas, independently of the package.

Users hold one to three of twelve segments (some none), one demographic row
(age or gender sometimes unknown), one matching id and for every seventh
user a second one; four advertiser audiences cover random matching ids plus
ids that the publisher does not know."""

import numpy as np
import pandas as pd

USERS = 3000
SEGMENTS = [f"seg_{k:02d}" for k in range(12)]
AGES = ["18-24", "25-34", "35-44", "45-54", "55+", None]
GENDERS = ["f", "m", None]
AUDIENCES = {"cars": 0.30, "games": 0.12, "pets": 0.05, "travel": 0.20}
NA = "N/A"
AGGREGATIONS = [["interest"], ["age"], ["gender"], ["interest", "age"], ["interest", "gender"],
                ["age", "gender"]]


def generate():
    rng = np.random.RandomState(20261217)
    users = [f"u{i:05d}" for i in range(USERS)]
    matching = [(u, f"m{i:05d}") for i, u in enumerate(users)]
    matching += [(users[i], f"m{USERS + i:05d}") for i in range(0, USERS, 7)]
    ids = [m for _, m in matching]
    audiences = []
    for name, share in AUDIENCES.items():
        chosen = sorted(set(rng.choice(ids, int(share * len(ids)), replace=False)))
        unknown = [f"x{name}{k:04d}" for k in range(int(share * 500))]
        audiences += [(m, name) for m in chosen + unknown]
    segments = []
    for u in users:
        count = rng.choice([0, 1, 2, 3], p=[0.1, 0.3, 0.4, 0.2])
        segments += [(u, s) for s in sorted(rng.choice(SEGMENTS, count, replace=False))]
    demographics = [(u, AGES[rng.randint(len(AGES))], GENDERS[rng.randint(len(GENDERS))])
                    for u in users]
    return {
        "matching": pd.DataFrame(matching, columns=["user_id", "matching_id"]),
        "audiences": pd.DataFrame(audiences, columns=["matching_id", "audience_type"]),
        "segments": pd.DataFrame(segments, columns=["user_id", "segment"]),
        "demographics": pd.DataFrame(demographics, columns=["user_id", "age", "gender"]),
    }


def write_room(folder):
    frames = generate()
    # Relevant users as computed without embeddings: the users with segments.
    frames["relevant_users"] = pd.DataFrame(
        {"user_id": sorted(frames["segments"].user_id.unique()), "scope": "NO_SCOPE"})
    for name, frame in frames.items():
        path = folder / f"{name}.parquet"
        path.mkdir()
        # Several files per dataset, so that scans split them differently.
        bounds = np.linspace(0, len(frame), 4).astype(int)
        for index in range(3):
            part = frame.iloc[bounds[index]:bounds[index + 1]]
            part.to_parquet(path / f"part-{index:05d}.parquet", index=False)
    return folder


def read_room(folder):
    return {name: pd.read_parquet(folder / f"{name}.parquet") for name in
            ("matching", "audiences", "segments", "demographics", "relevant_users")}


def expected_overlap(frames):
    """Advertiser rows and matched users per audience type, and the matched
    (user, type, smallest matching id) rows."""
    joined = frames["matching"].merge(frames["audiences"], on="matching_id")
    matched = (joined.groupby(["user_id", "audience_type"], as_index=False)["matching_id"].min())
    advertiser = frames["audiences"].groupby("audience_type").size().to_dict()
    overlap = matched.groupby("audience_type").size().to_dict()
    return advertiser, overlap, matched


def expected_insight_counts(frames, matched):
    """Distinct users per group of every aggregation, over the relevant users
    (`addressable`) and over the matched ones per audience type (`overlap`);
    the number of relevant users; matched users per type."""
    base = frames["relevant_users"][["user_id"]].drop_duplicates()
    base = base.merge(frames["segments"].rename(columns={"segment": "interest"}),
                      on="user_id", how="left")
    base = base.merge(frames["demographics"], on="user_id", how="left")
    base = base.fillna(NA).drop_duplicates()
    pairs = matched[["user_id", "audience_type"]].drop_duplicates()
    in_overlap = base.merge(pairs, on="user_id")
    addressable, overlap = [], []
    for columns in AGGREGATIONS:
        addressable.append({tuple(k) if isinstance(k, tuple) else (k,): v for k, v in
                            base.groupby(columns)["user_id"].nunique().items()})
        overlap.append({k: v for k, v in
                        in_overlap.groupby(["audience_type"] + columns)["user_id"].nunique().items()})
    sizes = in_overlap.groupby("audience_type")["user_id"].nunique().to_dict()
    return addressable, overlap, base.user_id.nunique(), sizes


def check_insights(result, frames, matched, min_segment, min_overlap):
    """Asserts that every published count of `result` (segments.json without
    noise) equals the count computed here, and that exactly the groups that
    pass the thresholds are published."""
    addressable, overlap, total, sizes = expected_insight_counts(frames, matched)
    assert result["total_publisher"] == total
    assert [a["audience_type"] for a in result["audiences"]] == sorted(AUDIENCES)
    for audience in result["audiences"]:
        audience_type = audience["audience_type"]
        assert len(audience["aggregations"]) == len(AGGREGATIONS)
        for index, entry in enumerate(audience["aggregations"]):
            columns = AGGREGATIONS[index]
            assert [a["column"] for a in entry["aggregation"]] == columns
            assert entry["columns"][-2:] == ["addressable_audience_size", "count_users_overlap"]
            published = {tuple(row[:len(columns)]): row[-2:] for row in entry["rows"]}
            expected = {}
            for key, count in overlap[index].items():
                if key[0] != audience_type:
                    continue
                group = key[1:]
                if count < min_segment or sizes.get(audience_type, 0) < min_overlap:
                    continue
                if "interest" in columns and group[columns.index("interest")] == NA:
                    continue
                expected[group] = [addressable[index][group], count]
            assert published == expected, (audience_type, columns)

