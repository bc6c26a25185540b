"""Audience insights of a media insights room on the SQLite engine: how the
users matched to each advertiser audience are spread over the publisher's
segments and demographics, against the publisher's whole population. The
counting, noise, thresholds and rounding are the engine's insights
(insights.py); this module hands it the overlap's audiences and members."""

import dataclasses
from typing import Optional

from ..common.error import MediaDcrError
from ..common.paths import NodePaths
from ..common.timing import timer
from . import insights
from .audience_overlap import require_result_hash
from .db import attach, connect, execute


@dataclasses.dataclass
class InsightsInputs:
    """The inputs of `compute_data_insights`: the working database, the
    upstream databases (the demographics None when the publisher gave none)
    and the privacy settings."""

    db_path: str
    overlap_path: str
    audiences_path: str
    matching_path: str
    segments_path: str
    relevant_users_path: str
    demographics_path: Optional[str] = None
    round_floats_to: int = 3
    min_postmatch_postround_segment_size: int = 100
    min_overlap_size_in_statistics: int = 150
    add_noise: bool = True
    drop_na_segments: bool = True
    store_results_as_csv: bool = False
    hide_absolute_values_from_insights: bool = False


def _prepare_audiences(db_path: str, overlap_path: str) -> None:
    """The working tables the insights read: one audience per advertiser
    audience type (its reach split off the name), its members the matched
    publisher users, keyed by their matching id."""
    with connect(db_path) as db:
        insights._create_audience_tables(db)
        attach(db, overlap_path, "overlap")
        types = db.execute("SELECT code, audience_type FROM overlap.audience_type_map "
                           "ORDER BY code").fetchall()
        db.executemany("INSERT INTO audience VALUES (?, ?, ?)",
                       [(code, *insights.split_reach(name)) for code, name in types])
        execute(db, "INSERT INTO matched SELECT audience_type, user_id, matching_id "
                    "FROM overlap.matched")
        db.execute("DETACH DATABASE overlap")


def compute_data_insights(paths: NodePaths, inputs: InsightsInputs) -> None:
    """"segments.json": per advertiser audience type and aggregation, the
    rows of the groups whose noisy overlap and audience pass the
    thresholds."""
    if inputs.segments_path is None:
        raise MediaDcrError.from_safe(insights.NO_SEGMENTS)
    require_result_hash(inputs.add_noise)
    with timer("prepare_audiences"):
        _prepare_audiences(inputs.db_path, inputs.overlap_path)
    insights.compute_data_insights(
        inputs.db_path, paths,
        insights.InsightsSettings(
            segments_path=inputs.segments_path, relevant_users_path=inputs.relevant_users_path,
            demographics_path=inputs.demographics_path, round_floats_to=inputs.round_floats_to,
            min_postmatch_postround_segment_size=inputs.min_postmatch_postround_segment_size,
            min_overlap_size_in_statistics=inputs.min_overlap_size_in_statistics,
            drop_na_segments=inputs.drop_na_segments,
            store_results_as_csv=inputs.store_results_as_csv, add_noise=inputs.add_noise,
            hide_absolute_values_from_insights=inputs.hide_absolute_values_from_insights))
