"""The metric definitions both engines share, free of any engine: the
columns and groupings of audience insights, the ids of insight entries and
the reach grid of lookalike audiences. The Spark and the SQLite engines
compute the same numbers from these; only how they count differs."""

import hashlib
import json
import math
from typing import Any, Dict, List, Optional

import numpy as np

from .error import MediaDcrError

# Insights ----------------------------------------------------------------------

NOT_AVAILABLE = "N/A"
INTEREST = "interest"
AGE = "age"
GENDER = "gender"
AGGREGATIONS_WITH_DEMOGRAPHICS = [[INTEREST], [AGE], [GENDER], [INTEREST, AGE], [INTEREST, GENDER],
                                  [AGE, GENDER]]
AGGREGATIONS_WITHOUT_DEMOGRAPHICS = [[INTEREST]]
RATIO_COLUMNS = ["affinity_ratio", "share_in_overlap", "share_in_addressable_audience"]
COUNT_COLUMNS = ["addressable_audience_size", "count_users_overlap"]


def insight_id(audience_type: str, columns: List[str]) -> str:
    """Names an insight entry of a media room for the viewer; derived from
    what it shows, so that a rerun writes the same file."""
    return hashlib.sha256(json.dumps([audience_type, columns]).encode("utf-8")).hexdigest()


def reach_insight_id(audience_type: str, reach: Optional[float], columns: List[str]) -> str:
    """Names an insight entry of a lookalike room (whose audiences may have
    a reach), the same on every run."""
    text = json.dumps([audience_type, reach, columns], separators=(",", ":"))
    return hashlib.sha256(text.encode("utf-8")).hexdigest()


# Lookalike audiences -------------------------------------------------------------

ROUND_QUALITY_FLOATS_DIGITS = 2


def _interpolated_quality(curve, reach):
    reaches = np.asarray(curve["reach"], dtype=np.float64)
    fpr = np.asarray(curve["fpr"], dtype=np.float64)
    tpr = np.asarray(curve["tpr"], dtype=np.float64)
    at_fpr = float(np.interp(reach, reaches, fpr))
    at_tpr = float(np.interp(reach, reaches, tpr))
    distance = math.hypot(at_fpr, 1.0 - at_tpr)
    best = float(np.min(np.hypot(fpr, 1.0 - tpr)))
    score = (1.0 - distance) / (1.0 - best) if best < 1.0 else 0.0
    digits = ROUND_QUALITY_FLOATS_DIGITS
    return {"tpr": round(at_tpr, digits), "fpr": round(at_fpr, digits), "score": round(score, digits)}


def _roc_curve(result):
    quality = result.get("model_quality") or {}
    entry = (quality.get("post_merge") or {}).get("roc_curve")
    return entry["data"] if entry else None


def lookalike_audience(result: Dict[str, Any]) -> Dict[str, Any]:
    """The reach grid of one scored audience: every whole percent up to the
    share of the population outside the seed that its list reaches."""
    population = result["publisher_population_size"]
    seed = result["num_audience_users_in_overlap"]
    addressable = result["num_users"] - seed
    ratio = addressable / population if population else 0.0
    top_percent = int(round(round(ratio, 2) * 100))
    curve = _roc_curve(result)
    filtered = []
    for percent in range(1, top_percent + 1):
        reach = percent / 100
        filtered.append({
            "audience_type": result["audience_type"],
            "reach": percent,
            "size": int(round(reach / ratio * addressable)),
            "quality": {"roc_curve": _interpolated_quality(curve, reach) if curve else None},
        })
    quality = None
    if curve is not None:
        rounded = dict(curve)
        rounded["fpr"] = [round(v, ROUND_QUALITY_FLOATS_DIGITS) for v in curve["fpr"]]
        rounded["tpr"] = [round(v, ROUND_QUALITY_FLOATS_DIGITS) for v in curve["tpr"]]
        quality = {"roc_curve": rounded}
    return {"audience_type": result["audience_type"], "addressable_audience_size": population,
            "seed_audience_size": seed, "filtered_audiences": filtered, "quality": quality}


REACH_RANGE = "a reach is a number from 0 to 100"


def activated_reach(entry: Dict[str, Any]) -> float:
    """The reach of an activated lookalike entry of the advertiser's
    activation list: a percentage, a number from 0 to 100. JSON's true and
    false are no numbers here, though Python reads them as ints, and NaN
    lies in no range. Any other reach, or none, is the advertiser's to
    correct: a safe error names the entry's audience type and its reach as
    JSON writes it (a reach in quotes is text; 1e400 reads as Infinity)."""
    audience_type = entry["audience_type"]
    if "reach" not in entry:
        raise MediaDcrError.from_safe(
            f"The activated lookalike audience '{audience_type}' has no reach; {REACH_RANGE}")
    reach = entry["reach"]
    if isinstance(reach, bool) or not isinstance(reach, (int, float)) or not 0 <= reach <= 100:
        shown = json.dumps(reach, ensure_ascii=False)
        raise MediaDcrError.from_safe(
            f"The activated lookalike audience '{audience_type}' has the reach {shown}; "
            f"{REACH_RANGE}")
    return reach


def lookalike_count(result: Dict[str, Any], reach: float) -> int:
    """How many users a lookalike list of `reach` percent holds."""
    num_users = result["num_users"]
    in_overlap = result["num_audience_users_in_overlap"]
    if in_overlap > num_users:
        raise MediaDcrError.from_safe(
            f"Number of audience users in overlap ({in_overlap}) is greater than the number of "
            f"users in the file ({num_users})")
    addressable = num_users - in_overlap if in_overlap != num_users else num_users
    population = result["publisher_population_size"]
    ratio = addressable / population if population else 0.0
    if ratio == 0:
        return 0
    return min(int(reach / 100 / ratio * addressable), addressable)
