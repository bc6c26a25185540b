"""Which lookalike lists an activation asks for, whichever engine writes
them: the activation list, the scored audiences and the plan of lists (one
per audience type and reach); the lists written all or none, with their
index; and where a user-list node finds them."""

import contextlib
import json
import os
import shutil
from typing import Any, Callable, Dict, Iterator, List, Optional, Tuple

from .error import MediaDcrError
from .input_files import read_json
from .metrics import activated_reach, lookalike_count
from .models import read_scored_users

LOOKALIKE_USERS_INDEX = "activated_audience_users.json"

# A room without lookalike has no node that writes the lookalike lists, so a
# user-list node of such a room mounts none.
NO_LOOKALIKE = "This room computes no lookalike audiences"


def read_activation_list(path: Optional[str]) -> Optional[Dict[str, Any]]:
    """The activation list, or None when it is missing or empty."""
    if path is None or not os.path.isfile(path) or os.path.getsize(path) == 0:
        return None
    return read_json(path, os.path.basename(path))


def scored_results(scored_users_dir: str) -> Dict[str, Dict[str, Any]]:
    results: Dict[str, Dict[str, Any]] = {}
    for model in read_scored_users(scored_users_dir):
        for result in model["results"]:
            results.setdefault(result["audience_type"], result)
    return results


def planned_lookalike_lists(
        entries: List[Dict[str, Any]],
        scored_users_dir: str) -> Iterator[Tuple[int, Dict[str, Any], Dict[str, Any], int]]:
    """The lists to write for activated lookalike entries: (index, entry,
    scored result, user count) for the first entry of each (audience type,
    reach); every entry's audience must have been scored and its reach must
    be a percentage."""
    results = scored_results(scored_users_dir) if entries else {}
    handled = set()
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
        yield index, entry, result, lookalike_count(result, reach)


@contextlib.contextmanager
def lookalike_lists_whole(output_dir: str) -> Iterator[List[Dict[str, Any]]]:
    """The block writes lists into `output_dir` and appends the index row
    of each list it has written to the list it is given; when it ends well,
    the index of those rows is written (none when no list was). A list is
    handed out by its index row, so a node that fails part way must not
    leave the lists written before the failure: when the block fails, every
    listed file and the index are removed. (A list that fails is removed by
    its own writer.)"""
    written: List[Dict[str, Any]] = []
    index_path = os.path.join(output_dir, LOOKALIKE_USERS_INDEX)
    try:
        yield written
        if written:
            with open(index_path, "w", encoding="utf-8") as f:
                json.dump({"activated_audiences": written}, f, indent=2)
    except BaseException:
        for path in [os.path.join(output_dir, row["users_file"]) for row in written] + [index_path]:
            if os.path.exists(path):
                os.remove(path)
        raise


def require_lookalike_lists(lookalike_dir: str) -> None:
    """Refuses with a safe error when the room computes no lookalike lists:
    the user-list node of such a room mounts nothing at `lookalike_dir`."""
    if not os.path.isdir(lookalike_dir):
        raise MediaDcrError.from_safe(NO_LOOKALIKE)


def copy_lookalike_list(lookalike_dir: str, index_path: str, audience_type: str,
                        is_requested_reach: Callable[[Any], bool], target: str) -> None:
    """Copies to `target` the lookalike list of `audience_type` whose reach
    the request asks for, as the index at `index_path` names it."""
    require_lookalike_lists(lookalike_dir)
    with open(index_path, encoding="utf-8") as f:
        lists = json.load(f)["activated_audiences"]
    entry = next((e for e in lists
                  if e["audience_type"] == audience_type and is_requested_reach(e["reach"])), None)
    if entry is None:
        # The lists are written from the same activation list: a listed pair
        # without a list means the lists are stale, not a user error.
        raise ValueError("The lookalike user lists hold no list of the requested audience")
    path = os.path.join(lookalike_dir, entry["users_file"])
    if not os.path.isfile(path):
        raise MediaDcrError.from_safe(f"No file '{path}' containing the requested audience users")
    shutil.copyfile(path, target)
