"""Statistics of a data lab's validated CSV datasets (labs of compute v0 to
v2): user counts before and after keeping the considered users, the limit
checks, and the distributions of segments per user, users per segment and
demographics, written as one JSON report for the publisher.

The build writes one copy per lab version with its GENERATION line set:
  0  segments always present; matchable users are the distinct matching users
  1  as 0, but every matching row counts as a matchable user
  2  as 1, and segments are optional: without them the matching users are
     considered and the segment distributions are null
"""

import json
import os

GENERATION = 2

LIMITS = {
    "max_age_values": 20,
    "max_gender_values": 5,
    "max_segments": 2000,
    "min_segments": 10,
    "max_embeddings": 200,
    "min_embeddings": 10,
}
DIGITS = 4
NOT_AVAILABLE = "n/a"
ALL = "all"

CONFIG_PATH = os.environ.get("PDS_CONFIG_PATH", "/input/datalab_config.json")
RESULT_PATH = os.environ.get("PDS_RESULT_PATH", "/output/statistics.json")

# Column names of each table, and the ones the statistics read.
COLUMNS = {
    "matching": (["user_id", "matching_id"], ["user_id"]),
    "segments": (["user_id", "segment"], ["user_id", "segment"]),
    "demographics": (["user_id", "age", "gender"], ["user_id", "age", "gender"]),
}


def column_names(table, count):
    if table == "embeddings":
        return ["user_id", "scope"] + ["v" + str(i) for i in range(max(count - 2, 0))]
    return COLUMNS[table][0]


def used_columns(table):
    return ["user_id"] if table == "embeddings" else COLUMNS[table][1]


def csv_file(path):
    # A validated dataset is the folder its validation wrote "dataset.csv" to.
    return os.path.join(path, "dataset.csv") if os.path.isdir(path) else path


def load_table(table, path):
    """The table's used columns and its column count: through the platform's
    reader, else as a CSV file without header."""
    import pandas as pd

    try:
        import quillmoor_util

        frame = quillmoor_util.read_tabular_data(path)
        count = len(frame.columns)
        frame = frame.copy()
        frame.columns = column_names(table, count)
        frame = frame[used_columns(table)].astype(object)
        frame = frame.where(frame.notna(), None)
        return frame, count
    except Exception:  # noqa: BLE001 - any failure of the reader falls back to CSV
        pass
    path = csv_file(path)
    with open(path, encoding="utf-8") as f:
        first = f.readline().rstrip("\r\n")
    count = len(first.split(",")) if first else 0
    names = column_names(table, count)
    if not first:
        # An empty dataset has no rows to read.
        return pd.DataFrame({name: [] for name in used_columns(table)}, dtype=object), count
    frame = pd.read_csv(path, header=None, na_values=[], names=names,
                        dtype={name: str for name in names}, usecols=used_columns(table))
    frame = frame.astype(object)
    return frame.where(frame.notna(), None), count


def table_paths(config):
    if GENERATION < 2:
        paths = {"segments": config["dataset_segments"]["path"], "matching": config["dataset_users"]["path"]}
    else:
        paths = {"matching": config["dataset_users"]["path"]}
        if config.get("dataset_segments") is not None:
            paths["segments"] = config["dataset_segments"]["path"]
    for table, key in (("embeddings", "dataset_embeddings"), ("demographics", "dataset_demographics")):
        if config.get(key) is not None:
            paths[table] = config[key]["path"]
    return paths


def load_tables(paths):
    """The tables in loading order (embeddings last) and the number of
    embeddings (None without embeddings)."""
    order = ["segments", "matching", "demographics"] if GENERATION < 2 else ["matching", "segments",
                                                                              "demographics"]
    tables = {}
    for table in order:
        if table in paths:
            tables[table], _ = load_table(table, paths[table])
    num_embeddings = None
    if "embeddings" in paths:
        tables["embeddings"], count = load_table("embeddings", paths["embeddings"])
        num_embeddings = max(count - 2, 0)
    return tables, num_embeddings


def unique_users(tables):
    counts = {}
    everyone = set()
    for table, frame in tables.items():
        users = set(frame["user_id"])
        counts[table] = len(users)
        everyone |= users
    counts[ALL] = len(everyone)
    return counts


def limit_errors(tables, num_embeddings):
    errors = []
    if "segments" in tables:
        found = tables["segments"]["segment"].nunique()
        if found > LIMITS["max_segments"]:
            errors.append("ERROR: At most {} distinct segments are supported, found {}.".format(
                LIMITS["max_segments"], found))
        if found < LIMITS["min_segments"]:
            errors.append("ERROR: At least {} distinct segments are required, found {}.".format(
                LIMITS["min_segments"], found))
    if "demographics" in tables:
        ages = tables["demographics"]["age"].nunique()
        if ages > LIMITS["max_age_values"]:
            errors.append("ERROR: At most {} distinct age values are supported, found {}.".format(
                LIMITS["max_age_values"], ages))
        genders = tables["demographics"]["gender"].nunique()
        if genders > LIMITS["max_gender_values"]:
            errors.append("ERROR: At most {} distinct gender values are supported, found {}.".format(
                LIMITS["max_gender_values"], genders))
    if num_embeddings is not None:
        if num_embeddings > LIMITS["max_embeddings"]:
            errors.append("ERROR: At most {} distinct embeddings are supported, found {}.".format(
                LIMITS["max_embeddings"], num_embeddings))
        if num_embeddings < LIMITS["min_embeddings"]:
            errors.append("ERROR: At least {} distinct embeddings are required, found {}.".format(
                LIMITS["min_embeddings"], num_embeddings))
    return errors


def share(count, total):
    return count / total if total else 0.0


def rows_per_user_shares(user_ids, total):
    """Share of users per number of rows k, with k = 0 the rest, and 0.0 for
    every k up to the largest that no user has."""
    per_user = {}
    for user in user_ids:
        per_user[user] = per_user.get(user, 0) + 1
    users_with = {}
    for k in per_user.values():
        users_with[k] = users_with.get(k, 0) + 1
    shares = {k: 0.0 for k in range(1, max(users_with, default=0) + 1)}
    for k, users in users_with.items():
        shares[k] = share(users, total)
    shares[0] = 1.0 - sum(shares.values())
    return dict(sorted(shares.items()))


def combined(shares, matchable_shares):
    out = {}
    for key, value in shares.items():
        other = matchable_shares.get(key)
        out[key] = [round(value, DIGITS), round(other, DIGITS) if other is not None else 0.0]
    return out or None


def segments_per_user(tables, considered_count):
    segment_users = list(tables["segments"]["user_id"])
    matching_users = list(tables["matching"]["user_id"])
    matchable = set(matching_users)
    divisor = len(matchable) if GENERATION == 0 else len(matching_users)
    shares = rows_per_user_shares(segment_users, considered_count)
    matchable_shares = rows_per_user_shares([u for u in segment_users if u in matchable], divisor)
    return {str(k): v for k, v in (combined(shares, matchable_shares) or {}).items()} or None


def users_per_segment(tables, considered_count):
    counts = tables["segments"]["segment"].value_counts()
    shares = {segment: round(share(int(count), considered_count), DIGITS)
              for segment, count in sorted(counts.items())}
    return shares or None


def pair_shares(rows, total, replace_missing):
    counts = {}
    for age, gender in rows:
        if replace_missing:
            age = age if age else NOT_AVAILABLE
            gender = gender if gender else NOT_AVAILABLE
        counts[(age, gender)] = counts.get((age, gender), 0) + 1
    shares = {pair: share(count, total) for pair, count in counts.items()}
    rest = (NOT_AVAILABLE, NOT_AVAILABLE)
    shares[rest] = 1.0 - sum(value for pair, value in shares.items() if pair != rest)
    return shares


def demographics(tables, considered_count):
    frame = tables["demographics"]
    rows = list(zip(frame["age"], frame["gender"], frame["user_id"]))
    matchable = set(tables["matching"]["user_id"])
    shares = pair_shares([(a, g) for a, g, _ in rows], considered_count, True)
    # Values of the matchable users are taken as read: missing ones never
    # meet the "n/a" pairs above.
    matchable_shares = pair_shares([(a, g) for a, g, u in rows if u in matchable], len(matchable), False)
    pairs = combined(shares, matchable_shares) or {}
    return {age + "||" + gender: value for (age, gender), value in pairs.items()} or None


def main():
    if not os.path.exists(CONFIG_PATH):
        raise FileNotFoundError("No data lab config provided")
    with open(CONFIG_PATH, encoding="utf-8") as f:
        config = json.load(f)

    tables, num_embeddings = load_tables(table_paths(config))
    original = unique_users(tables)
    for source in ("embeddings", "segments", "matching"):
        if source in tables:
            considered = set(tables[source]["user_id"])
            break
    tables = {name: frame[frame["user_id"].isin(considered)] for name, frame in tables.items()}
    filtered = unique_users(tables)
    errors = limit_errors(tables, num_embeddings)

    result = {
        "errors": errors,
        "original_number_of_unique_users": original,
        "filtered_number_of_unique_users": filtered,
        "segments_per_user_distributions": None,
        "share_of_users_per_segment_distribution": None,
        "demographics_distributions": None,
    }
    if not errors:
        if "segments" in tables:
            result["segments_per_user_distributions"] = segments_per_user(tables, len(considered))
            result["share_of_users_per_segment_distribution"] = users_per_segment(tables, len(considered))
        if "demographics" in tables:
            result["demographics_distributions"] = demographics(tables, len(considered))
    with open(RESULT_PATH, "w", encoding="utf-8") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
