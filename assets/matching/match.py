"""Matching node: inner-joins two datasets by the node's matching query.

Reads /input/matching_node_config.json and the two datasets it names, checks
that every key group is unique in its dataset, writes exact statistics of
each input, joins the datasets in waterfall fashion (each branch of an "or"
only sees the rows the earlier branches left unmatched) and writes the joined
table and its noisy, rounded statistics to /output.
"""

import csv
import json
import math
import os
import secrets
from fractions import Fraction

import numpy as np
import pandas as pd
from quillmoor_util.error import SafeError, catch_safe_error
from quillmoor_util.sql import _get_numpy_dtypes_for_table_schema, write_sql_data_to_dir

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
INPUT_DIR = ROOT + "/input"
OUTPUT_DIR = ROOT + "/output"
CONFIG_PATH = INPUT_DIR + "/matching_node_config.json"

LEFT_SUFFIX = "_ds1"
RIGHT_SUFFIX = "_ds2"


class MatchNodeError(SafeError):
    def __init__(self, message):
        super().__init__(message)
        self.message = message

    def safe_str(self):
        return self.message


class Dataset:
    def __init__(self, path, frame, integer_columns, empty):
        self.display_name = os.path.basename(os.path.normpath(path))
        self.table_name = self.display_name.lower()
        self.frame = frame
        self.integer_columns = integer_columns
        self.empty = empty


def _text_frame(path, names=None):
    """Reads a CSV file with every value as text; empty cells are nulls."""
    frame = pd.read_csv(
        path,
        header=0 if names is None else None,
        names=names,
        dtype=object,
        keep_default_na=False,
        na_values=[""],
    )
    return frame.astype(object).where(frame.notna(), None)


def _to_nullable_int(values):
    converted = [None if v is None or v == "" else int(v) for v in values]
    return pd.array(converted, dtype="Int64")


def load_dataset(path):
    assert os.path.exists(path), "missing input " + path
    if os.path.isdir(path):
        schema = _get_numpy_dtypes_for_table_schema(os.path.join(path, "types"))
        names = [name for name, _ in schema]
        integer_columns = [name for name, dtype in schema if np.issubdtype(dtype, np.integer)]
        data_path = os.path.join(path, "dataset.csv")
        empty = os.path.getsize(data_path) == 0
        if empty:
            frame = pd.DataFrame({name: pd.Series([], dtype=object) for name in names})
        else:
            frame = _text_frame(data_path, names)
        for name in integer_columns:
            frame[name] = _to_nullable_int(frame[name])
        return Dataset(path, frame, integer_columns, empty)
    empty = os.path.getsize(path) == 0
    frame = pd.DataFrame() if empty else _text_frame(path)
    return Dataset(path, frame, [], empty)


def output_names(ds1, ds2):
    """Final column names per side: a name both datasets have gets the
    side's table name appended."""
    shared = set(ds1.frame.columns) & set(ds2.frame.columns)

    def names(ds):
        return {c: (c + "_" + ds.table_name if c in shared else c) for c in ds.frame.columns}

    return names(ds1), names(ds2)


def write_dry_run(ds1, ds2):
    names1, names2 = output_names(ds1, ds2)
    columns = {}
    order = []
    for ds, names in ((ds1, names1), (ds2, names2)):
        for column in ds.frame.columns:
            dtype = "int64" if column in ds.integer_columns else object
            order.append(names[column])
            columns[names[column]] = pd.Series([], dtype=dtype)
    frame = pd.DataFrame({name: columns[name] for name in order}, columns=order)
    write_sql_data_to_dir(frame, OUTPUT_DIR)
    dataset_path = os.path.join(OUTPUT_DIR, "dataset.csv")
    if not os.path.exists(dataset_path):
        open(dataset_path, "w").close()


# Query ------------------------------------------------------------------

def _column_of(reference):
    # dataset.column: the dataset part is ignored; a second dot ends the column
    parts = reference.split(".")
    assert len(parts) >= 2, "column reference without a dot: " + reference
    return parts[1]


def _equality(operands):
    assert isinstance(operands, list) and len(operands) == 2, "an equality needs two operands"
    columns = []
    for operand in operands:
        assert isinstance(operand, dict) and operand, "an operand must be an object"
        key = next(iter(operand))
        if key != "var":
            raise MatchNodeError("Unsupported operation {}".format(key))
        columns.append(_column_of(operand[key]))
    return [(columns[0], columns[1])]


def _conjunction(members):
    """All column pairs of the equalities and nested ands, in order."""
    pairs = []
    # explicit stack instead of recursion: nesting depth comes from the input
    stack = [iter(members)]
    while stack:
        member = next(stack[-1], None)
        if member is None:
            stack.pop()
            continue
        assert isinstance(member, dict) and member, "a sub-query must be an object"
        key = next(iter(member))
        if key == "==":
            pairs.extend(_equality(member[key]))
        elif key == "and":
            stack.append(iter(member[key]))
        else:
            raise MatchNodeError("Unsupported operation {}".format(key))
    return pairs


def parse_query(query):
    """Returns the stages of the waterfall, each a list of column pairs
    (dataset 1 column, dataset 2 column)."""
    assert isinstance(query, dict) and query, "the query must be an object"
    for key, value in query.items():
        if key == "or":
            stages = []
            for member in value:
                assert isinstance(member, dict) and member, "a sub-query must be an object"
                member_key = next(iter(member))
                if member_key not in ("and", "=="):
                    raise MatchNodeError("Unsupported operation {}".format(member_key))
                stages.append(_conjunction([member]))
            assert all(stages), "every stage needs at least one equality"
            return stages
        if key == "and":
            pairs = _conjunction(value)
            assert pairs, "every stage needs at least one equality"
            return [pairs]
        if key == "==":
            return [_equality(value)]
        raise MatchNodeError("Unsupported operation {}".format(key))


def _unique_in_order(items):
    seen = set()
    result = []
    for item in items:
        if item not in seen:
            seen.add(item)
            result.append(item)
    return result


# Checks and statistics --------------------------------------------------

def check_unique(ds, groups):
    for group in groups:
        rows = ds.frame[group].dropna(how="any")
        distinct = len(rows.drop_duplicates())
        label = ",".join(group)
        if distinct == 0:
            raise MatchNodeError(
                "Table {}, Group ({}) has no unique values".format(ds.display_name, label))
        if distinct < len(rows):
            raise MatchNodeError(
                "Table {}, Group ({}) included non-unique values.".format(ds.display_name, label))


def write_rows(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        for row in rows:
            writer.writerow(row)


def write_input_statistics(ds, match_columns, groups):
    frame = ds.frame
    rows = [["", "Number of rows", len(frame)]]
    for column in match_columns:
        rows.append([column, "Number of unique keys", int(frame[column].nunique(dropna=True))])
        rows.append([column, "Number of keys without NULLs", int(frame[column].notna().sum())])
    for number, group in enumerate(groups, start=1):
        rows.append([
            "Compound Key {} ({})".format(number, ",".join(group)),
            "Number of compound keys without NULLs",
            int(frame[group].notna().all(axis=1).sum()),
        ])
    write_rows(os.path.join(OUTPUT_DIR, ds.table_name + "_statistics.csv"), rows)


# Join -------------------------------------------------------------------

def _key_text(series):
    # Keys are compared as text so that an integer table column can be
    # matched with a raw (text) column; the uniqueness check makes this 1:1.
    return series.map(lambda v: str(v)).astype(object)


def run_stage(left, right, left_columns, right_columns):
    """One stage: returns (matches, unmatched left, unmatched right).

    Rows with a null in any of the stage's key columns never match; they are
    left for later stages, as are rows without a partner."""
    left_ok = left[left_columns].notna().all(axis=1)
    right_ok = right[right_columns].notna().all(axis=1)
    left_candidates = left[left_ok]
    right_candidates = right[right_ok]
    key_names = ["__key{}".format(i) for i in range(len(left_columns))]
    left_keys = pd.DataFrame(
        {k: _key_text(left_candidates[c]) for k, c in zip(key_names, left_columns)},
        columns=key_names)
    left_keys["__left"] = left_candidates.index
    right_keys = pd.DataFrame(
        {k: _key_text(right_candidates[c]) for k, c in zip(key_names, right_columns)},
        columns=key_names)
    right_keys["__right"] = right_candidates.index
    pairs = left_keys.merge(right_keys, on=key_names, how="inner")
    matched_left = list(pairs["__left"])
    matched_right = list(pairs["__right"])
    matches = pd.concat(
        [left.loc[matched_left].reset_index(drop=True),
         right.loc[matched_right].reset_index(drop=True)],
        axis=1)
    return matches, left.drop(index=matched_left), right.drop(index=matched_right)


def join(ds1, ds2, stages):
    left = ds1.frame.add_suffix(LEFT_SUFFIX).reset_index(drop=True)
    right = ds2.frame.add_suffix(RIGHT_SUFFIX).reset_index(drop=True)
    all_columns = list(left.columns) + list(right.columns)
    matches = []
    counts = []
    for pairs in stages:
        left_columns = [a + LEFT_SUFFIX for a, _ in pairs]
        right_columns = [b + RIGHT_SUFFIX for _, b in pairs]
        stage_matches, left, right = run_stage(left, right, left_columns, right_columns)
        matches.append(stage_matches)
        counts.append(len(stage_matches))
    found = [m for m in matches if len(m)]
    if found:
        result = pd.concat(found, ignore_index=True)
    else:
        result = pd.DataFrame({c: pd.Series([], dtype=object) for c in all_columns},
                              columns=all_columns)
    return result[all_columns], counts


def output_table(result, ds1, ds2):
    names1, names2 = output_names(ds1, ds2)
    table = pd.DataFrame(index=range(len(result)))
    for ds, names, suffix in ((ds1, names1, LEFT_SUFFIX), (ds2, names2, RIGHT_SUFFIX)):
        for column in ds.frame.columns:
            values = result[column + suffix]
            if column in ds.integer_columns:
                values = pd.Series(
                    [0 if v is None or v is pd.NA or (isinstance(v, float) and math.isnan(v))
                     else int(v) for v in values],
                    dtype="int64")
            else:
                values = values.reset_index(drop=True)
            table[names[column]] = values.to_numpy()
    return table


# Noise ------------------------------------------------------------------

_RANDOM = secrets.SystemRandom()


def geometric(p):
    """Number of trials up to and including the first success."""
    if p >= 1.0:
        return 1
    u = 1.0 - _RANDOM.random()  # in (0, 1]
    return max(1, int(math.ceil(math.log(u) / math.log1p(-p))))


def noisy(value, config):
    rounding = int(config["round"])
    p = 1.0 - math.exp(-float(config["epsilon"]) / float(config["sensitivity"]))
    assert p > 0.0 and rounding > 0, "invalid noise parameters"
    perturbed = value + geometric(p) - geometric(p)
    return int(round(Fraction(perturbed, rounding))) * rounding


def condition_text(pairs):
    return " AND ".join("{}={}".format(a, b) for a, b in pairs)


# Main -------------------------------------------------------------------

def main():
    try:
        with open(CONFIG_PATH, encoding="utf-8") as f:
            config = json.load(f)
    except (OSError, ValueError):
        raise MatchNodeError("Failed to parse JSON config for Match node")

    datasets = [load_dataset(os.path.join(INPUT_DIR, entry))
                for entry in config["dependency_paths"]]
    assert len(datasets) == 2, "exactly two datasets are required"
    ds1, ds2 = datasets

    if all(ds.empty for ds in datasets):
        write_dry_run(ds1, ds2)
        return

    stages = parse_query(config["query"])
    groups1 = [[a for a, _ in pairs] for pairs in stages]
    groups2 = [[b for _, b in pairs] for pairs in stages]
    columns1 = _unique_in_order(c for group in groups1 for c in group)
    columns2 = _unique_in_order(c for group in groups2 for c in group)
    for ds, columns in ((ds1, columns1), (ds2, columns2)):
        missing = [c for c in columns if c not in ds.frame.columns]
        assert not missing, "match columns missing from {}: {}".format(ds.display_name, missing)

    check_unique(ds1, groups1)
    check_unique(ds2, groups2)

    os.makedirs(OUTPUT_DIR, exist_ok=True)
    write_input_statistics(ds1, columns1, groups1)
    write_input_statistics(ds2, columns2, groups2)

    result, counts = join(ds1, ds2, stages)
    write_sql_data_to_dir(output_table(result, ds1, ds2), OUTPUT_DIR)

    rows = [["", "Approx. number of rows", noisy(len(result), config)]]
    for number, (pairs, count) in enumerate(zip(stages, counts), start=1):
        rows.append([
            "Group {} ({})".format(number, condition_text(pairs)),
            "Approx. number of result rows matched by this condition",
            noisy(count, config),
        ])
    write_rows(os.path.join(OUTPUT_DIR, "results_statistics.csv"), rows)


if __name__ == "__main__":
    with catch_safe_error():
        main()
