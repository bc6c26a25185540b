"""Which lookalike lists an activation asks for, whichever engine writes
them: the activation list, the scored audiences and the plan of lists (one
per audience type and reach)."""

import os

from .error import MediaDcrError
from .input_files import read_json
from .metrics import check_reach, lookalike_count
from .models import read_scored_users

LOOKALIKE_USERS_INDEX = "activated_audience_users.json"


def read_activation_list(path):
    """The activation list, or None when it is missing or empty."""
    if path is None or not os.path.isfile(path) or os.path.getsize(path) == 0:
        return None
    return read_json(path, os.path.basename(path))


def scored_results(scored_users_dir):
    results = {}
    for model in read_scored_users(scored_users_dir):
        for result in model["results"]:
            results.setdefault(result["audience_type"], result)
    return results


def planned_lookalike_lists(entries, scored_users_dir):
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
        reach = entry["reach"]
        check_reach(reach)
        if (audience_type, reach) in handled:
            continue
        handled.add((audience_type, reach))
        yield index, entry, result, lookalike_count(result, reach)
