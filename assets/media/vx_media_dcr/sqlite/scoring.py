"""Training data and scored users of a lookalike room, from its SQLite
databases. Balancing, the models, the selection of the kept users and the
evaluations are the common ones (common/models.py); this module feeds them
per scope from CSV files."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional, Sequence

import numpy as np
import pandas as pd

from ..common.error import MediaDcrError
from ..common.logger import get_logger
from ..common.model_quality import is_embedding, run_evaluations
from ..common.models import (
    SAMPLING_SEED,
    TRAINING_HOLDOUT_FRACTION,
    ModelType,
    as_model_type,
    balance,
    select_users,
    sort_scores,
    train_model,
)
from ..common.paths import NodePaths
from ..common.timing import timed, timer
from ..common.user_lists import write_user_ids
from .db import attach, connect

NO_SCOPE = "NO_SCOPE"
NOT_AVAILABLE = "N/A"
SCOPES_JSON = "scopes.json"
SCORED_USERS_JSON = "scored_users.json"


# The working files of the scoring (the training data of each scope, the
# scored users of each audience) are written by pandas through Python's csv
# writer with lines that end in a line feed: it quotes a value that holds a
# comma, a quote or a line feed, but not one that holds a carriage return
# alone. Read back with the line feed as the only end of a row, the ids the
# ingestion reads come back whole and stay text ("", "NA" and "007" are ids,
# not missing values or numbers). Two come back changed, as pandas' reader
# takes them: an id holding a NUL character ends there, and a byte-order
# mark at the very start of a file is dropped.
_LINE_END = "\n"


def _write_working_csv(frame: pd.DataFrame, path: str) -> None:
    frame.to_csv(path, header=False, index=False, lineterminator=_LINE_END)


def _read_working_csv(path: str, columns: Sequence[str]) -> pd.DataFrame:
    return pd.read_csv(path, header=None, names=list(columns), dtype={"user_id": str},
                       keep_default_na=False, lineterminator=_LINE_END)


def _present(path):
    return path is not None and os.path.isfile(path)


def _query(db, statement, parameters=()):
    return pd.read_sql_query(statement, db, params=parameters)


def _one_hot(users, pairs, column, prefix):
    """0/1 columns "<prefix><i>", one per value of `column` other than
    "N/A" (in byte order of the values), for the users' rows."""
    values = sorted(v for v in pairs[column].unique() if v != NOT_AVAILABLE)
    names = {v: f"{prefix}{i}" for i, v in enumerate(values)}
    known = pairs[pairs[column].isin(names)]
    return _indicator(users, known["user_id"], known[column].map(names), list(names.values())), \
        list(names.values())


def _indicator(users, user_ids, columns, names):
    """A 0/1 table: one row per user (in the given order), one column per
    name, 1 where a (user, column) pair occurs however often."""
    index = pd.Index(users, name="user_id")
    if len(user_ids) == 0:
        return pd.DataFrame(0, index=index, columns=names, dtype=np.int64)
    counts = pd.crosstab(pd.Series(user_ids.to_numpy(), name="user_id"),
                         pd.Series(columns.to_numpy(), name="column"))
    return (counts.reindex(index=index, columns=names, fill_value=0) > 0).astype(np.int64)


@dataclasses.dataclass(frozen=True)
class TrainingDataSettings:
    """The databases the training data is made of: the users' features come
    from the embeddings when given, else from segments and demographics."""

    relevant_users_path: str
    matching_path: str
    overlap_path: str
    segments_path: Optional[str] = None
    embeddings_path: Optional[str] = None
    demographics_path: Optional[str] = None
    # Media insights rooms before version 3 write the users' total first in
    # "scopes.json"; readers look its keys up by name.
    total_first: bool = False


@timed("prepare_training_data")
def prepare_training_data(db_path: str, paths: NodePaths, settings: TrainingDataSettings) -> None:
    """The training data, one CSV file per scope, prepared in the working
    database `db_path`."""
    output_dir, relevant_users_path = paths.output_dir, settings.relevant_users_path
    segments_path, matching_path = settings.segments_path, settings.matching_path
    overlap_path, embeddings_path = settings.overlap_path, settings.embeddings_path
    demographics_path = settings.demographics_path
    log = get_logger()
    with connect(db_path) as db:
        attach(db, relevant_users_path, "relevant")
        attach(db, matching_path, "matching")
        attach(db, overlap_path, "overlap")
        types = _query(db, "SELECT code, audience_type FROM overlap.audience_type_map "
                           "WHERE audience_type <> ? ORDER BY audience_type", (NOT_AVAILABLE,))
        label_of = {name: f"at_{code}" for code, name in zip(types["code"], types["audience_type"])}
        labels = list(label_of.values())
        matched = _query(db, "SELECT user_id, audience_type FROM overlap.matched")
        matched["audience_type"] = matched["audience_type"].map(lambda c: f"at_{c}")
        matchable = set(_query(db, "SELECT DISTINCT user_id FROM matching.publisher")["user_id"])
        total_users = int(db.execute("SELECT COUNT(DISTINCT user_id) "
                                     "FROM relevant.relevant_publisher_user_ids").fetchone()[0])

        # Features per scope: embeddings take priority over segments and
        # demographics, which are then not used.
        scopes = []
        if embeddings_path is not None and _present(embeddings_path):
            attach(db, embeddings_path, "embeddings")
            names = [r[1] for r in db.execute("PRAGMA embeddings.table_info(embeddings)")]
            features = [n for n in names if n not in ("user_id", "scope")]
            for scope in [r[0] for r in db.execute(
                    "SELECT DISTINCT scope FROM relevant.relevant_publisher_user_ids_by_scope "
                    "ORDER BY scope")]:
                frame = _query(db, "SELECT * FROM embeddings.embeddings WHERE scope = ? "
                                   "ORDER BY user_id", (scope,))
                frame = frame.drop_duplicates("user_id").drop(columns="scope")
                scopes.append((scope, frame.reset_index(drop=True), features))
        else:
            users = list(_query(db, "SELECT user_id FROM relevant.relevant_publisher_user_ids "
                                    "ORDER BY user_id")["user_id"])
            frame = pd.DataFrame({"user_id": users})
            features = []
            parts = []
            if segments_path is not None and _present(segments_path):
                attach(db, segments_path, "segments")
                pairs = _query(db, "SELECT s.user_id, m.segment FROM segments.segments s "
                                   "JOIN segments.segment_map m ON m.code = s.segment")
                parts.append(_one_hot(users, pairs, "segment", "s_"))
            if demographics_path is not None and _present(demographics_path):
                attach(db, demographics_path, "demographics")
                for column in ("age", "gender"):
                    pairs = _query(db, f"SELECT d.user_id, m.{column} FROM demographics.demographics d "
                                       f"JOIN demographics.{column}_map m ON m.code = d.{column}")
                    parts.append(_one_hot(users, pairs, column, f"{column}_"))
            for table, names in parts:
                frame = pd.concat([frame, table.reset_index(drop=True)], axis=1)
                features += names
            scopes.append((NO_SCOPE, frame, features))

    described = {}
    for number, (scope, frame, features) in enumerate(scopes):
        with timer("write_scope"):
            label_table, _ = _labels(frame["user_id"], matched, labels)
            frame = frame.reset_index(drop=True)
            rows = pd.concat([frame[["user_id"]],
                              pd.DataFrame({"matchable": frame["user_id"].isin(matchable)
                                            .astype(np.int64)}),
                              label_table.fillna(0).astype(np.int64).reset_index(drop=True),
                              frame[features]], axis=1)
            name = f"training_data_scope_{number}.csv"
            _write_working_csv(rows, os.path.join(output_dir, name))
            described[scope] = {"file": name, "columns": list(rows.columns),
                                "audience_type_columns": dict(label_of)}
            log.info("Wrote the training data of a scope")
    description = {
        "scopes": described,
        "total_num_users_across_scopes": total_users,
        "audience_type_columns": [{"full_name": name, "one_hot_column": column,
                                   "number": int(column[len("at_"):])}
                                  for name, column in label_of.items()],
    }
    if settings.total_first:
        description = {"total_num_users_across_scopes": total_users, **description}
    with open(os.path.join(output_dir, SCOPES_JSON), "w", encoding="utf-8") as f:
        json.dump(description, f)
    log.info("Preparation of training data is finished")


def _labels(users, matched, labels):
    known = matched[matched["audience_type"].isin(labels)]
    return _indicator(users, known["user_id"], known["audience_type"], labels), labels


def _read_scope(training_data_dir, scope):
    return _read_working_csv(os.path.join(training_data_dir, scope["file"]), scope["columns"])


@timed("score_users")
def score_users(paths: NodePaths, training_data_dir: str,
                pre_scope_merge: Optional[Sequence[Any]] = None,
                post_scope_merge: Optional[Sequence[Any]] = None,
                model_types: Sequence[Any] = (ModelType.XGB,),
                store_scored_users: bool = True) -> None:
    log = get_logger()
    output_dir = paths.output_dir
    model_types = [as_model_type(m) for m in model_types]
    with open(os.path.join(training_data_dir, SCOPES_JSON), encoding="utf-8") as f:
        description = json.load(f)
    total_users = description["total_num_users_across_scopes"]
    pre_merge = list(pre_scope_merge or [])
    post_merge = list(post_scope_merge or [])
    scopes = []
    for name, scope in description["scopes"].items():
        with timer("load_scope"):
            frame = _read_scope(training_data_dir, scope)
        labels = set(scope["audience_type_columns"].values())
        features = [c for c in scope["columns"]
                    if c not in ("user_id", "matchable") and c not in labels]
        scopes.append((name, frame, features))

    rng = np.random.default_rng(SAMPLING_SEED)
    scored_users = []
    for model_type in model_types:
        results = []
        for audience in description["audience_type_columns"]:
            label = audience["one_hot_column"]
            with timer("model", tags={"model": model_type.value, "audience": label}):
                per_scope = []
                pre_results: Dict[str, List[Dict[str, Any]]] = {}
                for name, frame, features in scopes:
                    matchable = frame["matchable"].to_numpy() == 1
                    holdout_size = int(TRAINING_HOLDOUT_FRACTION * int(matchable.sum()))
                    if holdout_size == 0:
                        raise MediaDcrError.from_safe(
                            "Not enough users in seed audience to create holdout test set")
                    holdout = np.zeros(len(frame), dtype=bool)
                    holdout[rng.choice(len(frame), size=holdout_size, replace=False)] = True
                    training = balance(frame[matchable & ~holdout], label, rng)
                    if training is None:
                        log.warning("Too few users of one class to train a model in a scope")
                        continue
                    model = train_model(model_type, training, features, label, False, None, 1)
                    scores = model.predict_proba(frame[features].to_numpy(dtype=np.float64))
                    scored = pd.DataFrame({"user_id": frame["user_id"], "score": scores,
                                           label: frame[label], "held_out": holdout})
                    if pre_merge and holdout.any():
                        test = scored[scored["held_out"]]
                        # Within a scope each user has one embedding to
                        # measure the scores against.
                        embedding = (frame.loc[holdout, features].to_numpy(dtype=np.float64)
                                     if is_embedding(features) else None)
                        for result_name, data in run_evaluations(pre_merge, test[label],
                                                                 test["score"],
                                                                 embedding).items():
                            pre_results.setdefault(result_name, []).append(
                                {"data": data, "scope": name})
                    per_scope.append(scored)
                if not per_scope:
                    continue
                merged = pd.concat(per_scope, ignore_index=True).groupby(
                    "user_id", as_index=False, sort=True).agg(
                    {"score": "max", label: "max", "held_out": "any"})
                merged = sort_scores(merged)
                post_results = {}
                if post_merge:
                    test = merged[merged["held_out"]]
                    post_results = {n: {"data": d} for n, d in
                                    run_evaluations(post_merge, test[label], test["score"]).items()}
                kept, in_overlap = select_users(merged, total_users, label)
                path = f"scored-users_audience-{audience['number']}.csv"
                if store_scored_users:
                    write_scored_users_file(os.path.join(output_dir, path), kept, label)
                quality = None
                if pre_results or post_results:
                    quality = {"pre_merge": pre_results, "post_merge": post_results}
                results.append({
                    "path": path,
                    "audience_type": audience["full_name"],
                    "model_name": model_type.value,
                    "num_users": int(len(kept)),
                    "publisher_population_size": total_users,
                    "model_quality": quality,
                    "num_audience_users_in_overlap": int(in_overlap),
                })
        scored_users.append({"model_name": model_type.value, "results": results})
    with open(os.path.join(output_dir, SCORED_USERS_JSON), "w", encoding="utf-8") as f:
        json.dump({"scored_users": scored_users}, f)


def write_scored_users_file(path: str, kept: pd.DataFrame, label: str) -> None:
    """The kept users of one scored audience as read_scored_users_file reads
    them: user id, score, and whether the user is in the seed audience
    (column `label`)."""
    _write_working_csv(pd.DataFrame({"user_id": kept["user_id"],
                                     "score": kept["score"].astype(float),
                                     "in_overlap": kept[label].astype(np.int64)}), path)


def read_scored_users_file(scored_users_dir: str, result: Dict[str, Any]) -> pd.DataFrame:
    """The kept users of one scored audience, highest score first."""
    return _read_working_csv(os.path.join(scored_users_dir, result["path"]),
                             ["user_id", "score", "in_overlap"])


def write_lookalike_list(paths: NodePaths, index: int, entry: Dict[str, Any], users: pd.DataFrame,
                         count: int) -> Dict[str, Any]:
    """"users_<index>.csv" in the node's output: the first `count` of the
    scored `users`, without the seed audience when the activated entry asks
    so, one id a line. Returns the list's row of the lists' index."""
    if entry.get("exclude_seed_audience", False) is True:
        users = users[users["in_overlap"] == 0]
    name = f"users_{index}.csv"
    write_user_ids(paths.output(name), users["user_id"].iloc[:count])
    return {"audience_type": entry["audience_type"], "reach": entry["reach"], "num_users": count,
            "users_file": name}

