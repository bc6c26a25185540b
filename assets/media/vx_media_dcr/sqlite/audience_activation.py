"""Activation in a media insights room on the SQLite engine: the audiences
offered for activation, the lookalike user lists of the activated ones, the
user list of one requested audience (lookalike, retargeting or exclusion
targeting) and the model quality report.

Rooms before version 3 offer lookalike and retargeting audiences only, list
them in one flat list and score with one model type; the `_v0_to_v2`
functions are their forms."""

import dataclasses
import json
import math
import os
from typing import Any, Dict, Iterable, List, Optional, Set, Tuple

from ..common.error import MediaDcrError
from ..common.input_files import read_json
from ..common.logger import get_logger
from ..common.lookalike_lists import (
    LOOKALIKE_USERS_INDEX,
    copy_lookalike_list,
    lookalike_lists_whole,
    read_activation_list,
    scored_results,
)
from ..common.metrics import activated_reach, lookalike_audience, lookalike_count
from ..common.models import read_scored_users
from ..common.paths import NodePaths
from ..common.timing import timed
from ..common.user_lists import write_user_ids
from .audience_overlap import read_overlap_statistics
from .db import attach, connect
from .scoring import read_scored_users_file, write_lookalike_list

RETARGET = "retarget"
LOOKALIKE = "lookalike"
EXCLUSION_TARGETING = "exclusion_targeting"
NO_ACTIVATION = "This data room was not configured to support any activation scheme"
NO_SCORED_USERS = "No input directory with scored users specified"


@dataclasses.dataclass
class RequestedAudience:
    """The request of a user-list computation ("requested_audience.json")."""

    audience_type: str
    reach: Any
    activation_type: str


def _write_json(path: str, value: Any, indent: Optional[int] = None) -> None:
    with open(path, "w", encoding="utf-8") as f:
        json.dump(value, f, indent=indent)


# Available audiences ----------------------------------------------------------


def _single_model_results(scored_users_dir: Optional[str]) -> List[Dict[str, Any]]:
    if scored_users_dir is None:
        raise MediaDcrError.from_safe(NO_SCORED_USERS)
    models = read_scored_users(scored_users_dir)
    if len(models) > 1:
        raise MediaDcrError.from_safe(
            "Unable to proceed with scored users originating from multiple model types")
    return models[0]["results"] if models else []


def _publisher_matching_ids(matching_db_path: str) -> int:
    with connect(matching_db_path) as db:
        return int(db.execute("SELECT COUNT(DISTINCT matching_id) FROM publisher").fetchone()[0])


@timed("compute_available_audiences")
def compute_available_audiences(paths: NodePaths, scored_users_dir: Optional[str],
                                overlap_path: Optional[str], matching_path: Optional[str],
                                enable_lookalike: bool, enable_retargeting: bool,
                                enable_exclusion_targeting: bool) -> None:
    """"available_audiences.json": per activation scheme the room offers, its
    audiences: the lookalike reach grid with the model's quality, the
    retargeting audiences with their (noisy, thresholded) overlap, and the
    exclusion-targeting audiences with the publisher's users outside it."""
    if not (enable_lookalike or enable_retargeting or enable_exclusion_targeting):
        raise MediaDcrError.from_safe(NO_ACTIVATION)
    available: Dict[str, List[Dict[str, Any]]] = {RETARGET: [], LOOKALIKE: [],
                                                  EXCLUSION_TARGETING: []}
    if enable_lookalike:
        available[LOOKALIKE] = [lookalike_audience(r)
                                for r in _single_model_results(scored_users_dir)]
    if enable_retargeting or enable_exclusion_targeting:
        statistics = read_overlap_statistics(overlap_path)
        if enable_retargeting:
            available[RETARGET] = [{"audience_type": t, "size": o} for t, _, o in statistics]
        if enable_exclusion_targeting:
            if matching_path is None or not os.path.isfile(matching_path):
                raise MediaDcrError.from_safe("Matching DB not available as input")
            publisher = _publisher_matching_ids(matching_path)
            # The noisy overlap may exceed the true one: a size stays >= 0.
            available[EXCLUSION_TARGETING] = [{"audience_type": t, "size": max(publisher - o, 0)}
                                              for t, _, o in statistics]
    _write_json(paths.output("available_audiences.json"),
                {"available_audiences": available})


def reach_grid_sizes(result: Dict[str, Any]) -> List[Tuple[int, int]]:
    """(reach, size) for every whole percent of the lookalike grid of one
    scored audience, the size cut toward zero (the older rooms' form)."""
    population = result["publisher_population_size"]
    addressable = result["num_users"] - result["num_audience_users_in_overlap"]
    ratio = addressable / population if population else 0.0
    return [(percent, int(percent / 100 / ratio * addressable))
            for percent in range(1, int(round(round(ratio, 2) * 100)) + 1)]


@timed("compute_available_audiences")
def compute_available_audiences_v0_to_v2(paths: NodePaths, scored_users_dir: Optional[str],
                                         overlap_path: Optional[str], enable_lookalike: bool,
                                         enable_retargeting: bool) -> None:
    """"available_audiences.json" of the rooms before version 3: one list,
    the lookalike grid of every audience first, then the retargeting
    audiences."""
    if not (enable_lookalike or enable_retargeting):
        raise MediaDcrError.from_safe(NO_ACTIVATION)
    entries: List[Dict[str, Any]] = []
    if enable_lookalike:
        if scored_users_dir is None:
            raise MediaDcrError.from_safe(NO_SCORED_USERS)
        for result in read_scored_users(scored_users_dir):
            entries += [{"audience_type": result["audience_type"], "reach": reach,
                         "activation_type": LOOKALIKE, "size": size}
                        for reach, size in reach_grid_sizes(result)]
    if enable_retargeting:
        entries += [{"audience_type": t, "reach": None, "activation_type": RETARGET, "size": o}
                    for t, _, o in read_overlap_statistics(overlap_path)]
    _write_json(paths.output("available_audiences.json"),
                {"available_audiences": entries})


# Lookalike user lists -------------------------------------------------------------


def _lookalike_entries(activation_list: Optional[Dict[str, Any]]) -> List[Dict[str, Any]]:
    if activation_list is None:
        return []
    return [e for e in activation_list.get("activated_audiences", [])
            if e["activation_type"] == LOOKALIKE]


@timed("create_activated_audiences")
def create_activated_audiences(paths: NodePaths, scored_users_dir: str,
                               activated_audiences_path: str) -> None:
    """One user list per activated lookalike (audience type, reach): the
    first users of the audience's scored users (highest score first),
    without the seed audience when the entry asks so. A missing or empty
    activation list activates nothing."""
    entries = _lookalike_entries(read_activation_list(activated_audiences_path))
    results = scored_results(scored_users_dir) if entries else {}
    write_lookalike_lists(paths, scored_users_dir, entries, results)


@timed("create_activated_audiences")
def create_activated_audiences_v0_to_v2(paths: NodePaths, scored_users_dir: str,
                                        activated_audiences_path: str) -> None:
    """The lookalike lists of the rooms before version 3: the activation list
    must exist, and the scored users are the one flat list."""
    activation_list = read_json(activated_audiences_path,
                                os.path.basename(activated_audiences_path))
    entries = _lookalike_entries(activation_list)
    results: Dict[str, Dict[str, Any]] = {}
    if entries:
        for result in read_scored_users(scored_users_dir):
            results.setdefault(result["audience_type"], result)
    write_lookalike_lists(paths, scored_users_dir, entries, results)


def write_lookalike_lists(paths: NodePaths, scored_users_dir: str,
                          entries: Iterable[Dict[str, Any]],
                          results: Dict[str, Dict[str, Any]]) -> None:
    """"users_<i>.csv" for the first activated entry of each (audience type,
    reach) and their index; no list, no index. A refused list (or entry)
    leaves no list and no index."""
    handled = set()
    scored = {}
    with lookalike_lists_whole(paths.output_dir) as written:
        for index, entry in enumerate(entries):
            audience_type = entry["audience_type"]
            result = results.get(audience_type)
            if result is None:
                raise MediaDcrError.from_safe(
                    f"No set of scored users exists for requested audience type '{audience_type}'")
            reach = activated_reach(entry)
            if (audience_type, reach) in handled:
                continue
            handled.add((audience_type, reach))
            count = lookalike_count(result, reach)
            if audience_type not in scored:
                scored[audience_type] = read_scored_users_file(scored_users_dir, result)
            written.append(write_lookalike_list(paths, index, entry, scored[audience_type],
                                                count))
    get_logger().info("Wrote %d lookalike user lists", len(written))


# The user list of one requested audience --------------------------------------------


@dataclasses.dataclass
class ActivatedAudienceInputs:
    """The inputs of `get_activated_audience`: the request, the activation
    list it is judged against, the lookalike lists, the overlap and matching
    databases (the latter None in rooms without exclusion targeting), the
    file the list goes to and whether the entry must be published."""

    requested_audience: RequestedAudience
    activated_audiences_path: str
    lookalike_audiences_dir: str
    lookalike_audiences_config_path: str
    overlap_db_path: str
    output_csv_path: str
    matching_db_path: Optional[str] = None
    require_is_published: bool = True


def container_request(paths: NodePaths, activated_audiences_path: str, require_is_published: bool,
                      with_exclusion_targeting: bool) -> ActivatedAudienceInputs:
    """The arguments of a user-list computation as its container sees them:
    the request parameter, the lookalike lists of
    "persist_lookalike_audience_users", the overlap (and, where the room
    offers exclusion targeting, the matching database), the output file. A
    request that is not JSON is refused with a safe error; one without one
    of its three keys, or with another key, stops the computation."""
    request = read_json(paths.input("requested_audience.json"), "requested_audience.json")
    requested_audience = RequestedAudience(**request)
    lookalike_dir = paths.input("persist_lookalike_audience_users")
    return ActivatedAudienceInputs(
        requested_audience=requested_audience,
        activated_audiences_path=activated_audiences_path,
        lookalike_audiences_dir=lookalike_dir,
        lookalike_audiences_config_path=lookalike_dir + "/" + LOOKALIKE_USERS_INDEX,
        overlap_db_path=paths.input("overlap_basic", "overlap.db"),
        matching_db_path=(paths.input("ingest_matching", "matching.db")
                          if with_exclusion_targeting else None),
        output_csv_path=paths.output("audience_users.csv"),
        require_is_published=require_is_published,
    )


def _unknown_activation(kind: Any) -> MediaDcrError:
    return MediaDcrError.from_safe(f"Unknown activation type: '{kind}'")


def _not_available(audience_type: str) -> MediaDcrError:
    return MediaDcrError.from_safe(f"The requested audience '{audience_type}' is not available")


def _same_reach(a: Any, b: Any) -> bool:
    if isinstance(a, bool) or isinstance(b, bool):
        return False
    if not isinstance(a, (int, float)) or not isinstance(b, (int, float)):
        return False
    return math.isclose(float(a), float(b), rel_tol=0.0, abs_tol=1e-6)


def _allowed(activation_list: Dict[str, Any], kinds: Set[str], require_is_published: bool
             ) -> Tuple[List[Any], Dict[str, Set[str]]]:
    lookalikes: List[Any] = []
    others: Dict[str, Set[str]] = {k: set() for k in kinds if k != LOOKALIKE}
    for entry in activation_list["activated_audiences"]:
        kind = entry["activation_type"]
        if kind not in kinds:
            raise _unknown_activation(kind)
        if require_is_published and entry.get("is_published", False) is not True:
            continue
        if kind == LOOKALIKE:
            lookalikes.append((entry["audience_type"], entry["reach"]))
        else:
            others[kind].add(entry["audience_type"])
    return lookalikes, others


def _export(output_csv_path: str, user_ids: Iterable[Tuple[str]]) -> int:
    return write_user_ids(output_csv_path, (user_id for (user_id,) in user_ids))


def _audience_code(db: Any, audience_type: str) -> int:
    row = db.execute("SELECT code FROM overlap.audience_type_map WHERE audience_type = ?",
                     (audience_type,)).fetchone()
    if row is None:
        raise MediaDcrError.from_safe(f"Audience type '{audience_type}' does not exist")
    return int(row[0])


@timed("retargeting")
def retargeting(paths: NodePaths, overlap_db_path: str, output_csv_path: str,
                audience_type: str) -> None:
    """The publisher users matched to `audience_type`, one a line, in byte
    order; the type reaches the statement as a bound value only."""
    with connect(":memory:") as db:
        attach(db, overlap_db_path, "overlap")
        code = _audience_code(db, audience_type)
        _export(output_csv_path, db.execute(
            "SELECT user_id FROM overlap.matched WHERE audience_type = ? ORDER BY user_id",
            (code,)))


@timed("exclusion_targeting")
def exclusion_targeting(paths: NodePaths, overlap_db_path: str, matching_db_path: str,
                        output_csv_path: str, audience_type: str) -> None:
    """The publisher's distinct users that are not matched to
    `audience_type`, one a line, in byte order."""
    with connect(":memory:") as db:
        attach(db, overlap_db_path, "overlap")
        attach(db, matching_db_path, "matching")
        code = _audience_code(db, audience_type)
        _export(output_csv_path, db.execute(
            "SELECT DISTINCT p.user_id FROM matching.publisher p "
            "WHERE p.user_id NOT IN (SELECT user_id FROM overlap.matched WHERE audience_type = ?) "
            "ORDER BY p.user_id", (code,)))


def _lookalike_list(inputs: ActivatedAudienceInputs) -> None:
    request = inputs.requested_audience
    copy_lookalike_list(inputs.lookalike_audiences_dir, inputs.lookalike_audiences_config_path,
                        request.audience_type, lambda reach: _same_reach(reach, request.reach),
                        inputs.output_csv_path)


def _requested_list(paths: NodePaths, inputs: ActivatedAudienceInputs, kinds: Set[str]) -> None:
    request = inputs.requested_audience
    activation_list = read_json(inputs.activated_audiences_path,
                                os.path.basename(inputs.activated_audiences_path))
    lookalikes, others = _allowed(activation_list, kinds, inputs.require_is_published)
    kind, audience_type = request.activation_type, request.audience_type
    if kind not in kinds:
        raise _unknown_activation(kind)
    if kind == LOOKALIKE:
        if not any(t == audience_type and _same_reach(r, request.reach) for t, r in lookalikes):
            raise _not_available(audience_type)
        _lookalike_list(inputs)
    elif kind == RETARGET:
        if audience_type not in others[RETARGET]:
            raise _not_available(audience_type)
        retargeting(paths, inputs.overlap_db_path, inputs.output_csv_path, audience_type)
    else:
        matching = inputs.matching_db_path
        if matching is None or not os.path.isfile(matching):
            raise MediaDcrError.from_safe(f"No file '{matching}' containing the publisher users")
        if audience_type not in others[EXCLUSION_TARGETING]:
            raise _not_available(audience_type)
        exclusion_targeting(paths, inputs.overlap_db_path, matching, inputs.output_csv_path,
                            audience_type)
    get_logger().info("Wrote the user list of the requested %s audience", kind)


def get_activated_audience(paths: NodePaths, inputs: ActivatedAudienceInputs) -> None:
    """Writes the user list of the requested audience to
    `output_csv_path`, when the activation list allows it."""
    _requested_list(paths, inputs, {RETARGET, LOOKALIKE, EXCLUSION_TARGETING})


def get_activated_audience_v0_to_v2(paths: NodePaths, inputs: ActivatedAudienceInputs) -> None:
    """The same for the rooms before version 3, which know no exclusion
    targeting: an entry or a request of it is an unknown activation type."""
    _requested_list(paths, inputs, {RETARGET, LOOKALIKE})


# Model quality ----------------------------------------------------------------------------


@timed("retrieve_model_quality_report")
def retrieve_model_quality_report_v0_to_v2(paths: NodePaths, scored_users_dir: str) -> None:
    """"model_quality.json" of the rooms before version 3: the quality of
    every scored audience, which must have been measured."""
    reports = []
    for result in read_scored_users(scored_users_dir):
        if not result.get("model_quality"):
            raise MediaDcrError.from_safe(
                "No model performance report found in result of score_users")
        reports.append({"audience_type": result["audience_type"],
                        "model_quality": result["model_quality"]})
    _write_json(paths.output("model_quality.json"), {"reports": reports})

