"""The lookalike lists of a lookalike room's activated audiences, the list
the publisher downloads, and the audience sizes per reach. The counts and
the reach grid are those of the media rooms' activation."""

import json
import math
import os
import shutil
from typing import Optional

from ..common.error import MediaDcrError
from ..common.input_files import read_json
from ..common.logger import get_logger
from ..common.lookalike_lists import (
    LOOKALIKE_USERS_INDEX,
    lookalike_lists_whole,
    planned_lookalike_lists,
    read_activation_list,
    scored_results,
)
from ..common.metrics import lookalike_audience
from ..common.paths import NodePaths
from ..common.timing import timed
from .scoring import read_scored_users_file, write_lookalike_list


def _entries(activation_list):
    if activation_list is None:
        return []
    return activation_list["activated_audiences"]


@timed("create_activated_audiences")
def create_activated_audiences(paths: NodePaths, activated_audiences_path: str,
                               scored_users_dir: str) -> None:
    """One list per activated (audience type, reach): the first users of the
    audience's scored users (highest score first), without the seed
    audience when the entry asks so, and their index. A refused list (or
    entry) leaves no list and no index."""
    entries = _entries(read_activation_list(activated_audiences_path))
    scored = {}
    with lookalike_lists_whole(paths.output_dir) as written:
        for index, entry, result, count in planned_lookalike_lists(entries, scored_users_dir):
            audience_type = entry["audience_type"]
            if audience_type not in scored:
                scored[audience_type] = read_scored_users_file(scored_users_dir, result)
            written.append(write_lookalike_list(paths, index, entry, scored[audience_type],
                                                count))
    get_logger().info("Wrote %d lookalike user lists", len(written))


def _same_reach(a, b):
    if isinstance(a, bool) or isinstance(b, bool):
        return False
    if not isinstance(a, (int, float)) or not isinstance(b, (int, float)):
        return False
    return math.isclose(float(a), float(b), rel_tol=0.0, abs_tol=1e-6)


def _read_request(path):
    """The publisher's request: {"audienceType": text, "reach": number}."""
    request = read_json(path, os.path.basename(path))
    if not isinstance(request, dict) or not isinstance(request.get("audienceType"), str):
        raise ValueError("A requested audience holds the text audienceType and the number reach")
    reach = request.get("reach")
    if isinstance(reach, bool) or not isinstance(reach, (int, float)):
        raise ValueError("A requested audience holds the text audienceType and the number reach")
    return request["audienceType"], reach


# The list that the publisher downloads, in the output folder.
REQUESTED_USERS_FILE = "audience_users.csv"


# The refusal of the rooms that name no audience in it (compute v0 and v2,
# the legacy rooms); the others name the requested audience type.
UNLISTED_PAIR_REFUSAL = "The requested (audience, reach) is not in the list of published audiences"


# Not `timed`: the timer report would land in the output folder, whose one
# file is the list the publisher downloads.
def get_lookalike_audience(paths: NodePaths, activated_audiences_path: str,
                           requested_audience_path: str, created_audiences_dir: str,
                           refusal: Optional[str] = None) -> None:
    """Copies the list of the requested (audience type, reach) pair to
    REQUESTED_USERS_FILE. The publisher downloads only what the advertiser
    published: a pair that is activated but not published is refused like one
    that is not activated, with `refusal` when given (else a text naming the
    requested audience type)."""
    audience_type, reach = _read_request(requested_audience_path)
    published = [e for e in _entries(read_activation_list(activated_audiences_path))
                 if e.get("is_published", False) is True]
    if not any(e["audience_type"] == audience_type and _same_reach(e["reach"], reach)
               for e in published):
        raise MediaDcrError.from_safe(
            refusal or f"The requested audience '{audience_type}' is not available")
    index_path = os.path.join(created_audiences_dir, LOOKALIKE_USERS_INDEX)
    lists = []
    if os.path.isfile(index_path):
        with open(index_path, encoding="utf-8") as f:
            lists = json.load(f)["activated_audiences"]
    entry = next((e for e in lists
                  if e["audience_type"] == audience_type and _same_reach(e["reach"], reach)), None)
    if entry is None:
        # The lists are written from the same activation list: a published
        # pair without a list means the lists are stale, not a user error.
        raise ValueError("The lookalike user lists hold no list of the requested audience")
    path = os.path.join(created_audiences_dir, entry["users_file"])
    if not os.path.isfile(path):
        raise MediaDcrError.from_safe(f"No file '{path}' containing the requested audience users")
    shutil.copyfile(path, paths.output(REQUESTED_USERS_FILE))
    get_logger().info("Copied the requested lookalike list")


@timed("compute_audience_sizes")
def compute_audience_sizes(paths: NodePaths, scored_users_dir: str) -> None:
    """Per scored audience, the size of its lookalike list at every whole
    percent of reach that the list can serve."""
    sizes = []
    for result in scored_results(scored_users_dir).values():
        audience = lookalike_audience(result)
        sizes.append({"audience_type": result["audience_type"],
                      "audience_sizes": [{"reach": f["reach"], "size": f["size"]}
                                         for f in audience["filtered_audiences"]]})
    with open(paths.output("audience_sizes.json"), "w", encoding="utf-8") as f:
        json.dump({"audience_sizes": sizes}, f)
