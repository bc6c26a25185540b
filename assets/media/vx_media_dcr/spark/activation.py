"""Activation: the audiences a room offers, the lookalike user lists of the
activated audiences, and the user list of one requested audience."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.input_files import read_json
from ..common.logger import get_logger
from ..common.lookalike_lists import (
    copy_lookalike_list,
    lookalike_lists_whole,
    planned_lookalike_lists,
    read_activation_list,
)
from ..common.metrics import lookalike_audience
from ..common.models import read_scored_users
from ..common.paths import NodePaths
from ..common.timing import timed
from .exclusion_targeting import exclusion_targeting
from .retarget import retargeting
from .utils import write_df_as_single_file

RETARGET = "retarget"
LOOKALIKE = "lookalike"
EXCLUSION_TARGETING = "exclusion_targeting"
ACTIVATION_TYPES = (RETARGET, LOOKALIKE, EXCLUSION_TARGETING)


@dataclasses.dataclass
class RequestedAudience:
    audience_type: str
    reach: object
    activation_type: str

    @classmethod
    def from_value(cls, value: Any) -> "RequestedAudience":
        """The request a parsed "requested_audience.json" holds; one without
        one of its three keys, or with another key, stops the computation."""
        keys = ("audience_type", "reach", "activation_type")
        if not isinstance(value, dict) or sorted(value) != sorted(keys):
            raise ValueError("A requested audience holds exactly the keys audience_type, reach "
                             "and activation_type")
        return cls(**value)


def _overlap_statistics(ss, overlap_path):
    statistics = os.path.join(os.path.dirname(overlap_path), "overlap_statistics.parquet")
    return [(r["audience_type"], int(r["overlap_size"])) for r in
            ss.read.parquet(statistics).orderBy("audience_type").collect()]


# Available audiences --------------------------------------------------------

@dataclasses.dataclass(frozen=True)
class AvailableAudiencesSettings:
    """The activation schemes a room offers and the inputs each needs (None
    where the room does not offer the scheme that needs it)."""

    enable_lookalike: bool
    enable_retargeting: bool
    enable_exclusion_targeting: bool
    scored_users_dir: Optional[str] = None
    overlap_path: Optional[str] = None
    matching_path: Optional[str] = None


@timed("compute_available_audiences")
def compute_available_audiences(ss: SparkSession, paths: NodePaths,
                                settings: AvailableAudiencesSettings) -> None:
    scored_users_dir, overlap_path = settings.scored_users_dir, settings.overlap_path
    matching_path, output_dir = settings.matching_path, paths.output_dir
    enable_lookalike, enable_retargeting = settings.enable_lookalike, settings.enable_retargeting
    enable_exclusion_targeting = settings.enable_exclusion_targeting
    if not (enable_lookalike or enable_retargeting or enable_exclusion_targeting):
        raise MediaDcrError.from_safe(
            "This data room was not configured to support any activation scheme")
    available: Dict[str, List[Dict[str, Any]]] = {RETARGET: [], LOOKALIKE: [], EXCLUSION_TARGETING: []}
    if enable_lookalike:
        if scored_users_dir is None:
            raise MediaDcrError.from_safe("No input directory with scored users specified")
        models = read_scored_users(scored_users_dir)
        if len(models) > 1:
            raise MediaDcrError.from_safe(
                "Unable to proceed with scored users originating from multiple model types")
        for model in models:
            available[LOOKALIKE] = [lookalike_audience(r) for r in model["results"]]
    if enable_retargeting or enable_exclusion_targeting:
        if overlap_path is None:
            raise MediaDcrError.from_safe("No overlap statistics available as input")
        statistics = _overlap_statistics(ss, overlap_path)
        if enable_retargeting:
            available[RETARGET] = [{"audience_type": t, "size": size} for t, size in statistics]
        if enable_exclusion_targeting:
            if matching_path is None:
                raise MediaDcrError.from_safe("Matching file not available as input")
            publisher = (ss.read.parquet(matching_path).select("matching_id")
                         .where(F.col("matching_id").isNotNull()).distinct().count())
            available[EXCLUSION_TARGETING] = [
                {"audience_type": t, "size": max(publisher - size, 0)} for t, size in statistics]
    with open(os.path.join(output_dir, "available_audiences.json"), "w", encoding="utf-8") as f:
        json.dump({"available_audiences": available}, f)


# Lookalike user lists -------------------------------------------------------

@timed("create_activated_audiences")
def create_activated_audiences(ss: SparkSession, paths: NodePaths, scored_users_dir: str,
                               activated_audiences_path: str) -> None:
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    activation_list = read_activation_list(activated_audiences_path)
    entries = [e for e in (activation_list or {}).get("activated_audiences", [])
               if e["activation_type"] == LOOKALIKE]
    scored_frames = {}
    # A refused list (or entry) leaves no list and no index.
    with lookalike_lists_whole(output_dir) as written:
        for index, entry, result, count in planned_lookalike_lists(entries, scored_users_dir):
            audience_type, reach = entry["audience_type"], entry["reach"]
            if audience_type not in scored_frames:
                frame = ss.read.parquet(os.path.join(scored_users_dir, result["path"]))
                frame.cache()
                scored_frames[audience_type] = frame
            users = scored_frames[audience_type]
            if entry.get("exclude_seed_audience", False):
                users = users.where(F.col("in_overlap") == 0)
            users = users.orderBy(F.col("score").desc(), F.col("user_id")).limit(count)
            name = f"users_{index}.csv"
            write_df_as_single_file(users, os.path.join(output_dir, name), temp_dir,
                                    order_by=[F.col("score").desc(), F.col("user_id")],
                                    columns=["user_id"])
            written.append({"audience_type": audience_type, "reach": reach, "num_users": count,
                            "users_file": name})
    for frame in scored_frames.values():
        frame.unpersist()
    get_logger().info("Wrote %d lookalike user lists", len(written))


# User list of a requested audience -------------------------------------------

def _allowed_audiences(activation_list, require_is_published):
    allowed = {RETARGET: set(), LOOKALIKE: set(), EXCLUSION_TARGETING: set()}
    for entry in activation_list["activated_audiences"]:
        kind = entry["activation_type"]
        if kind not in ACTIVATION_TYPES:
            raise MediaDcrError.from_safe(f"Unknown activation type: '{kind}'")
        if require_is_published and entry.get("is_published", False) is not True:
            continue
        if kind == LOOKALIKE:
            allowed[kind].add((entry["audience_type"], entry["reach"]))
        else:
            allowed[kind].add(entry["audience_type"])
    return allowed


def _not_available(audience_type):
    return MediaDcrError.from_safe(f"The requested audience '{audience_type}' is not available")


def _check_known(ss, overlap_path, audience_type):
    if overlap_path is None or not os.path.exists(overlap_path):
        raise MediaDcrError.from_safe("No overlap statistics available as input")
    if audience_type not in {t for t, _ in _overlap_statistics(ss, overlap_path)}:
        raise MediaDcrError.from_safe(f"Audience type '{audience_type}' does not exist")


@dataclasses.dataclass(frozen=True)
class ActivatedAudienceSettings:
    """Where the user list of a requested audience comes from and goes to,
    and whether only published audiences may be handed out."""

    activated_audiences_path: str
    lookalike_audiences_dir: str
    lookalike_audiences_config_path: str
    overlap_path: str
    matching_path: str
    output_csv_path: str
    require_is_published: bool = True


@timed("get_activated_audience")
def get_activated_audience(ss: SparkSession, requested_audience: RequestedAudience,
                           paths: NodePaths, settings: ActivatedAudienceSettings) -> None:
    activated_audiences_path = settings.activated_audiences_path
    lookalike_audiences_dir = settings.lookalike_audiences_dir
    lookalike_audiences_config_path = settings.lookalike_audiences_config_path
    overlap_path, matching_path = settings.overlap_path, settings.matching_path
    output_csv_path = settings.output_csv_path
    require_is_published = settings.require_is_published
    activation_list = read_json(activated_audiences_path, os.path.basename(activated_audiences_path))
    allowed = _allowed_audiences(activation_list, require_is_published)
    audience_type = requested_audience.audience_type
    kind = requested_audience.activation_type
    if kind == LOOKALIKE:
        if (audience_type, requested_audience.reach) not in allowed[LOOKALIKE]:
            raise _not_available(audience_type)
        copy_lookalike_list(lookalike_audiences_dir, lookalike_audiences_config_path,
                            audience_type, lambda reach: reach == requested_audience.reach,
                            output_csv_path)
    elif kind == RETARGET:
        if audience_type not in allowed[RETARGET]:
            raise _not_available(audience_type)
        _check_known(ss, overlap_path, audience_type)
        retargeting(ss, paths, overlap_path=overlap_path, audience_type=audience_type,
                    output_csv_path=output_csv_path)
    elif kind == EXCLUSION_TARGETING:
        if matching_path is None or not os.path.exists(matching_path):
            raise MediaDcrError.from_safe(f"No file '{matching_path}' containing the publisher users")
        if audience_type not in allowed[EXCLUSION_TARGETING]:
            raise _not_available(audience_type)
        _check_known(ss, overlap_path, audience_type)
        exclusion_targeting(ss, paths, overlap_path=overlap_path, matching_path=matching_path,
                            audience_type=audience_type, output_csv_path=output_csv_path)
    else:
        raise MediaDcrError.from_safe(f"Unknown activation type: '{kind}'")
