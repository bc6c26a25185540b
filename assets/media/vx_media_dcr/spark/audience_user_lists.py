"""The work of the scripts that answer one requested audience: its user list,
its size and its users as handed out. Each comes for a rule-based request and
for a lookalike one; the size and the handed-out users come for the advertiser
and for the publisher too. The variants differ only in the request they read,
the user list that answers it and what the publisher may not see."""

import os

from ..common.audience_builder_config import load_config
from ..common.error import MediaDcrError
from ..common.paths import NodePaths
from .audiences import (
    AudienceUserListSettings,
    create_audience_user_list,
    estimate_audience_size,
    get_activated_audience,
    load_requested_audience,
)
from .session import spark_session


def _request_path(paths, lookalike):
    return paths.input("lal_audience.json" if lookalike else "generate_audience.json")


def _user_list_dir(paths, lookalike):
    """The mount of the node that made the request's user list."""
    return paths.input("create_audience_user_list_lal" if lookalike
                       else "create_audience_user_list")


def _load_request(paths, lookalike):
    return (load_config(paths.input("config.json")),
            load_requested_audience(_request_path(paths, lookalike)))


def publisher_dataset(paths: NodePaths, name: str, ingested_in_room: bool = False) -> str:
    """A dataset of the publisher ("segments", "demographics", "matching")
    among the node's inputs. Rooms mount the validated dataset under the name
    of its ingestion; rooms of compute versions v0 and v1 ingest the CSV
    files themselves, and their ingestion names the file after the dataset."""
    return paths.input("ingest_" + name,
                       name + ".parquet" if ingested_in_room else "dataset.parquet")


def create_requested_user_list(paths: NodePaths, lookalike: bool,
                               ingested_in_room: bool = False) -> None:
    """The users of the requested audience; a lookalike request also reads
    the scored users."""
    overlap = paths.input("compute_overlap", "overlap.parquet")
    segments = publisher_dataset(paths, "segments", ingested_in_room)
    demographics = publisher_dataset(paths, "demographics", ingested_in_room)
    relevant_users = paths.input("compute_relevant_users", "relevant_users.parquet")
    scored_users_dir = paths.input("score_users") if lookalike else None
    config, requested_audience = _load_request(paths, lookalike)
    if not config.enable_rulebased and requested_audience.is_target_audience_rule_based:
        raise MediaDcrError.from_safe(
            "Target audience is rule-based, but rule-based audiences are not allowed in this DCR")
    files = [p for p in (overlap, segments, demographics, relevant_users) if os.path.exists(p)]
    if scored_users_dir is not None and os.path.isdir(scored_users_dir):
        files.append(scored_users_dir + "/*.parquet")
    with spark_session(paths, input_files=files) as ss:
        create_audience_user_list(ss, requested_audience, paths, AudienceUserListSettings(
            overlap_path=overlap,
            demographics_path=demographics,
            segments_path=segments,
            relevant_users_path=relevant_users,
            scored_users_dir=scored_users_dir,
        ))


def estimate_requested_audience_size(paths: NodePaths, lookalike: bool, for_publisher: bool) -> None:
    """The size of the requested audience. The publisher sees published
    audiences only, and hiding absolute sizes is not required for it."""
    config, requested_audience = _load_request(paths, lookalike)
    estimate_audience_size(
        requested_audience, paths,
        audience_user_list_metadata_path=_user_list_dir(paths, lookalike) + "/users.metadata.json",
        audiences_json_path=paths.input("audiences.json"),
        require_is_published=for_publisher,
        hide_absolute_values=False if for_publisher else config.enable_hide_absolute_audience_sizes,
    )


def get_requested_user_list(paths: NodePaths, lookalike: bool, for_publisher: bool,
                            remarketing_checked: bool = True) -> None:
    """The users of the requested audience, as handed out; the publisher gets
    published audiences only. Rooms of compute version v0 hand out an
    advertiser audience whether remarketing is on or not
    (`remarketing_checked` false)."""
    user_list = _user_list_dir(paths, lookalike) + "/users.parquet"
    config, requested_audience = _load_request(paths, lookalike)
    # Neither kind of request may point to an advertiser audience in a room
    # without remarketing.
    if (remarketing_checked and not config.enable_remarketing
            and requested_audience.is_target_audience_advertiser):
        raise MediaDcrError.from_safe(
            "Target audience is of type advertiser, but remarketing is not allowed in this DCR")
    with spark_session(paths, input_files=[user_list]) as ss:
        get_activated_audience(
            ss, requested_audience, paths,
            audience_user_list_path=user_list,
            audiences_json_path=paths.input("audiences.json"),
            require_is_published=for_publisher,
        )
