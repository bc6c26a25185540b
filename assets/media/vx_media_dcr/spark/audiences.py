"""Requested audiences of audience builder rooms: which users an audience
selects, its size, and the list a participant may activate.

A request's payload ("generate_audience.json", "lal_audience.json") is
{"target_ref": id, "audiences": [audience, ...]}; an audience is an
advertiser audience (the matched users of one audience type), a lookalike
audience (the best scored users of the publisher's population) or a
rule-based audience (a source narrowed by attribute filters, then merged with
other audiences). "ALL_PUBLISHER_USERS" stands for every relevant user."""

import dataclasses
import json
import os
from typing import Any, Dict, List, Optional

from pyspark.sql import SparkSession
from pyspark.sql import functions as F

from ..common.error import MediaDcrError
from ..common.input_files import read_json
from ..common.logger import get_logger
from ..common.paths import NodePaths
from ..common.rounding import round_audience_size
from ..common.timing import timed
from .utils import write_df_as_single_file, write_parquet

AUDIENCES_JSON_SUPPORTED_VERSION = 1
ALL_PUBLISHER_USERS = "ALL_PUBLISHER_USERS"
PUBLISHED = ("published", "published_as_intermediate")
USERS_NAME = "users.parquet"
USERS_METADATA_NAME = "users.metadata.json"
# The attribute names that filters test, and where their values come from.
SEGMENT_ATTRIBUTE = "interest"
DEMOGRAPHIC_ATTRIBUTES = ("age", "gender")


@dataclasses.dataclass
class RequestedAudience:
    target_ref: str
    audiences: dict

    @property
    def target(self) -> Dict[str, Any]:
        if self.target_ref not in self.audiences:
            raise MediaDcrError.from_safe("The requested target audience is not part of the request")
        return self.audiences[self.target_ref]

    @property
    def is_target_audience_rule_based(self) -> bool:
        return self.target.get("kind") == "rulebased"

    @property
    def is_target_audience_advertiser(self) -> bool:
        return self.target.get("kind") == "advertiser"


def load_requested_audience(path: str) -> RequestedAudience:
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        raise MediaDcrError.from_safe("No audience was requested")
    with open(path, encoding="utf-8") as f:
        try:
            payload = json.load(f)
        except json.JSONDecodeError:
            raise MediaDcrError.from_safe("The requested audience is not valid JSON") from None
    if (not isinstance(payload, dict) or not isinstance(payload.get("target_ref"), str)
            or not isinstance(payload.get("audiences"), list)):
        raise MediaDcrError.from_safe("The requested audience has no target or no audience list")
    audiences = {}
    for audience in payload["audiences"]:
        if not isinstance(audience, dict) or not isinstance(audience.get("id"), str):
            raise MediaDcrError.from_safe("An audience of the request has no id")
        # As the request's reader does, the last audience of an id counts.
        audiences[audience["id"]] = audience
    return RequestedAudience(payload["target_ref"], audiences)


# Evaluation ------------------------------------------------------------------

def _evaluation_order(requested):
    """The audiences the target needs, each after those it needs, found
    without recursion so that long chains cannot exhaust the stack."""
    order, state = [], {}
    stack = [(requested.target_ref, False)]
    while stack:
        ref, expanded = stack.pop()
        if ref == ALL_PUBLISHER_USERS:
            continue
        if expanded:
            state[ref] = "done"
            order.append(ref)
            continue
        if state.get(ref) == "done":
            continue
        if state.get(ref) == "open":
            raise MediaDcrError.from_safe("The requested audiences depend on each other in a cycle")
        if ref not in requested.audiences:
            raise MediaDcrError.from_safe("An audience of the request refers to an unknown audience")
        state[ref] = "open"
        stack.append((ref, True))
        audience = requested.audiences[ref]
        needed = []
        # A lookalike audience needs none of the request's audiences: its
        # seed was evaluated when the model was trained, and the scored
        # users mark the seed's members, so the request carries no seed.
        if audience.get("kind") == "rulebased":
            needed.append(audience.get("source_ref"))
        needed += [c.get("source_ref") for c in audience.get("combine") or []]
        for source in reversed(needed):
            if not isinstance(source, str):
                raise MediaDcrError.from_safe("An audience of the request has no source")
            if state.get(source) != "done":
                stack.append((source, False))
    return order


def _attributes(ss, segments_path, demographics_path):
    """(user_id, attribute, value) of every user attribute the filters test."""
    frames = []
    if segments_path and os.path.exists(segments_path):
        frames.append(ss.read.parquet(segments_path).select(
            "user_id", F.lit(SEGMENT_ATTRIBUTE).alias("attribute"),
            F.col("segment").cast("string").alias("value")))
    if demographics_path and os.path.exists(demographics_path):
        demographics = ss.read.parquet(demographics_path)
        for name in DEMOGRAPHIC_ATTRIBUTES:
            frames.append(demographics.select("user_id", F.lit(name).alias("attribute"),
                                              F.col(name).cast("string").alias("value")))
    if not frames:
        return ss.createDataFrame([], "user_id string, attribute string, value string")
    attributes = frames[0]
    for frame in frames[1:]:
        attributes = attributes.unionByName(frame)
    return attributes.where(F.col("value").isNotNull() & (F.col("value") != "")).distinct()


def _filter_test(users, attributes, audience_filter, index):
    """`users` with a boolean column telling whether each passes the filter."""
    values = sorted(set(audience_filter.get("values") or []))
    counts = (attributes.where(F.col("attribute") == F.lit(audience_filter.get("attribute")))
              .groupBy("user_id")
              .agg(F.count("*").alias("n"),
                   F.sum(F.col("value").isin(values).cast("int") if values else F.lit(0)).alias("m")))
    joined = users.join(counts, "user_id", "left").fillna(0, subset=["n", "m"])
    operator = audience_filter.get("operator")
    tests = {
        "contains_any_of": F.col("m") > 0,
        "contains_none_of": F.col("m") == 0,
        "contains_all_of": F.col("m") == len(values),
        "empty": F.col("n") == 0,
        "not_empty": F.col("n") > 0,
    }
    if operator not in tests:
        raise MediaDcrError.from_safe("An audience filter has an unknown operator")
    return joined.select("user_id", tests[operator].alias(f"t{index}"))


def _narrowed(users, attributes, filters):
    if not filters or not filters.get("filters"):
        return users
    joined, names = users, []
    for index, audience_filter in enumerate(filters["filters"]):
        joined = joined.join(_filter_test(users, attributes, audience_filter, index), "user_id")
        names.append(F.col(f"t{index}"))
    condition = names[0]
    for name in names[1:]:
        condition = condition & name if filters.get("boolean_op") == "and" else condition | name
    return joined.where(condition).select("user_id")


def _lookalike_users(ss, audience, scored_users_dir):
    description_path = os.path.join(scored_users_dir or "", "scored_users.json")
    if not scored_users_dir or not os.path.exists(description_path):
        raise MediaDcrError.from_safe("Lookalike audiences need the scored users of the lookalike model")
    with open(description_path, encoding="utf-8") as f:
        results = [r for m in json.load(f)["scored_users"] for r in m["results"] if r.get("path")]
    if not results:
        raise MediaDcrError.from_safe("The lookalike model scored no users")
    result = results[0]
    reach = audience.get("reach")
    if not isinstance(reach, int) or not 1 <= reach <= 100:
        raise MediaDcrError.from_safe("The reach of a lookalike audience must be from 1 to 100")
    wanted = round(result["publisher_population_size"] * reach / 100)
    scored = ss.read.parquet(os.path.join(scored_users_dir, result["path"]))
    if audience.get("exclude_seed_audience"):
        # The seed's members are those the model was trained on as seed.
        scored = scored.where(F.col("in_overlap") == 0)
    return scored.orderBy(F.col("score").desc(), F.col("user_id")).limit(wanted).select("user_id")


@dataclasses.dataclass(frozen=True)
class AudienceUserListSettings:
    """The inputs the audiences of a request select their users from; the
    scored users only for a request with lookalike audiences."""

    overlap_path: str
    demographics_path: str
    segments_path: str
    relevant_users_path: str
    scored_users_dir: Optional[str] = None


@timed("create_audience_user_list")
def create_audience_user_list(ss: SparkSession, requested_audience: RequestedAudience,
                              paths: NodePaths, settings: AudienceUserListSettings) -> None:
    overlap_path, demographics_path = settings.overlap_path, settings.demographics_path
    segments_path, relevant_users_path = settings.segments_path, settings.relevant_users_path
    output_dir, temp_dir = paths.output_dir, paths.temp_dir
    scored_users_dir = settings.scored_users_dir
    everyone = ss.read.parquet(relevant_users_path).select("user_id").distinct()
    attributes = _attributes(ss, segments_path, demographics_path)
    overlap = ss.read.parquet(overlap_path).select("user_id", "audience_type")
    users_of = {ALL_PUBLISHER_USERS: everyone}
    for ref in _evaluation_order(requested_audience):
        audience = requested_audience.audiences[ref]
        kind = audience.get("kind")
        if kind == "advertiser":
            users = (overlap.where(F.col("audience_type") == F.lit(audience.get("audience_type")))
                     .select("user_id").distinct())
        elif kind == "lookalike":
            users = _lookalike_users(ss, audience, scored_users_dir)
        elif kind == "rulebased":
            users = _narrowed(users_of[audience["source_ref"]], attributes, audience.get("filters"))
            for combinator in audience.get("combine") or []:
                other = _narrowed(users_of[combinator["source_ref"]], attributes,
                                  combinator.get("filters"))
                operator = combinator.get("operator")
                if operator == "intersect":
                    users = users.join(other, "user_id", "left_semi")
                elif operator == "union":
                    users = users.unionByName(other).distinct()
                elif operator == "diff":
                    users = users.join(other, "user_id", "left_anti")
                else:
                    raise MediaDcrError.from_safe("An audience combinator has an unknown operator")
        else:
            raise MediaDcrError.from_safe("An audience of the request has an unknown kind")
        users_of[ref] = users.cache()
    target = users_of[requested_audience.target_ref].orderBy("user_id")
    write_parquet(target.coalesce(1), output_dir, USERS_NAME, temp_dir)
    count = target.count()
    with open(os.path.join(output_dir, USERS_METADATA_NAME), "w", encoding="utf-8") as f:
        json.dump({"target_ref": requested_audience.target_ref, "num_users": count}, f)
    # No count: audience sizes are shown rounded, or hidden.
    get_logger().info("Created the user list of the requested audience")


# What participants see ------------------------------------------------------

def load_audiences_document(path: str) -> Optional[Dict[str, Any]]:
    """The room's audiences document, or None while none is stored (the
    file is absent or empty). Anything else than a JSON object whose
    "audiences", when given, is a list is refused with a safe error naming
    the file; the entries themselves are left to the readers, which take an
    entry that is not an object, or has no "mutable" object, as unpublished."""
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    name = os.path.basename(path)
    document = read_json(path, name)
    if not isinstance(document, dict):
        raise MediaDcrError.from_safe(f"The file '{name}' does not hold a JSON object")
    if document.get("audiences") is not None and not isinstance(document["audiences"], list):
        raise MediaDcrError.from_safe(f"The file '{name}' holds an \"audiences\" value that is not a list")
    return document


def is_published(audience: Any) -> bool:
    return (isinstance(audience, dict) and isinstance(audience.get("mutable"), dict)
            and audience["mutable"].get("status") in PUBLISHED)


def _check_published(requested_audience, audiences_json_path):
    """The target must be published in the room's audiences document."""
    document = load_audiences_document(audiences_json_path) or {}
    for audience in document.get("audiences") or []:
        if is_published(audience) and audience.get("id") == requested_audience.target_ref:
            return
    raise MediaDcrError.from_safe("The requested audience is not published")


@timed("estimate_audience_size")
def estimate_audience_size(requested_audience: RequestedAudience, paths: NodePaths,
                           audience_user_list_metadata_path: str, audiences_json_path: str,
                           require_is_published: bool, hide_absolute_values: bool) -> None:
    if require_is_published:
        _check_published(requested_audience, audiences_json_path)
    with open(audience_user_list_metadata_path, encoding="utf-8") as f:
        metadata = json.load(f)
    if metadata.get("target_ref") != requested_audience.target_ref:
        raise MediaDcrError.from_safe("The user list was made for another audience")
    size = None if hide_absolute_values else round_audience_size(metadata["num_users"])
    with open(paths.output("audience_size.json"), "w", encoding="utf-8") as f:
        json.dump({"audience_size": size}, f)


@timed("get_activated_audience")
def get_activated_audience(ss: SparkSession, requested_audience: RequestedAudience,
                           paths: NodePaths, audience_user_list_path: str, audiences_json_path: str,
                           require_is_published: bool) -> None:
    if require_is_published:
        _check_published(requested_audience, audiences_json_path)
    users = ss.read.parquet(audience_user_list_path).select("user_id")
    write_df_as_single_file(users, paths.output("audience_users.csv"), paths.temp_dir,
                            order_by=["user_id"])
    get_logger().info("Wrote the activated audience")


@timed("get_data_attributes")
def get_data_attributes(ss: SparkSession, paths: NodePaths, demographics_path: str,
                        segments_path: str) -> None:
    """The values of every attribute that audience filters can test."""
    attributes = _attributes(ss, segments_path, demographics_path)
    values: Dict[str, List[str]] = {name: [] for name in (SEGMENT_ATTRIBUTE,) + DEMOGRAPHIC_ATTRIBUTES}
    for row in attributes.select("attribute", "value").distinct().collect():
        values[row["attribute"]].append(row["value"])
    with open(paths.output("attributes.json"), "w", encoding="utf-8") as f:
        json.dump({name: sorted(v) for name, v in values.items()}, f)
