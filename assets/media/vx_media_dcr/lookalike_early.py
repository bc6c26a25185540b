"""Computations of the lookalike rooms that came before the room
configuration file (compute v0 and the legacy rooms v0 to v2): the same
operations as the `lookalike` entry over SQLite files, under the names and
arguments that those rooms' run scripts call."""

import json
import os
import shutil
import tempfile
import types
from typing import Optional

from .common.error import MediaDcrError
from .common.logger import get_logger
from .common.paths import NodePaths
from .common.rounding import round_to
from .sqlite import activation, ingest, insights, scoring
from .sqlite import overlap as _overlap
from .sqlite.db import attach, connect, execute

__all__ = [
    "__version__",
    "MediaDcrError",
    "compute_audience_sizes",
    "compute_data_insights",
    "compute_relevant_users",
    "create_activated_audiences",
    "get_lookalike_audience",
    "ingest_audiences",
    "ingest_demographics",
    "ingest_embeddings",
    "ingest_matching",
    "ingest_matching_info",
    "ingest_segments",
    "overlap",
    "prepare_advertiser_data",
    "prepare_advertiser_data_for_created_audiences",
    "score_users",
]

__version__ = "@PACKAGE_VERSION@"


# The tables of the audiences database that the matching-info database carries
# besides the matching ones; its "matching_ids" already holds the advertiser's
# codes (ingest_matching keeps them).
_AUDIENCE_TABLES = ("advertiser", "audience_type_map")


def _directory_of(db_path: str, name: str) -> str:
    """The folder of a database file that the package names itself."""
    folder, file_name = os.path.split(db_path)
    if file_name != name:
        raise MediaDcrError.from_safe(f"The database must be named '{name}', not '{file_name}'")
    return folder or "."


def _writing_to(output_dir: str) -> NodePaths:
    """The node folders of a computation that these rooms' scripts name by
    its output folder alone."""
    return NodePaths(output_dir=output_dir)


def ingest_audiences(output_dir: str, csv_path: str) -> None:
    ingest.ingest_audiences(_writing_to(output_dir), csv_path)


def ingest_matching(output_dir: str, audiences_db_path: str, matching_csv_path: str) -> None:
    ingest.ingest_matching(_writing_to(output_dir), audiences_db_path, matching_csv_path)


def ingest_segments(output_dir: str, csv_path: str) -> None:
    ingest.ingest_segments(_writing_to(output_dir), csv_path)


def ingest_demographics(output_dir: str, csv_path: str) -> None:
    ingest.ingest_demographics(_writing_to(output_dir), csv_path)


def ingest_embeddings(output_dir: str, csv_path: str) -> None:
    ingest.ingest_embeddings(_writing_to(output_dir), csv_path)


def create_activated_audiences(output_dir: str, scored_users_dir: str,
                               activated_audiences_path: str) -> None:
    activation.create_activated_audiences(_writing_to(output_dir), activated_audiences_path,
                                          scored_users_dir)


def compute_audience_sizes(scored_users_dir: str, output_dir: str) -> None:
    activation.compute_audience_sizes(_writing_to(output_dir), scored_users_dir)


def prepare_advertiser_data_for_created_audiences(db_path: str, output_dir: str,
                                                  created_audiences_dir: str,
                                                  created_audiences_config_path: str) -> None:
    insights.prepare_advertiser_data_for_created_audiences(
        db_path, _writing_to(output_dir), created_audiences_dir, created_audiences_config_path)


def ingest_matching_info(output_dir: str, audiences_csv_path: str, matching_csv_path: str) -> None:
    """The validated audiences and the matching data in one database,
    "matching.db": what the rooms without a separate audiences ingestion read
    as both the audiences and the matching database."""
    scratch = tempfile.mkdtemp(dir=output_dir)
    try:
        ingest.ingest_audiences(_writing_to(scratch), audiences_csv_path)
        audiences_db = os.path.join(scratch, "audiences.db")
        ingest.ingest_matching(_writing_to(output_dir), audiences_db, matching_csv_path)
        with connect(os.path.join(output_dir, "matching.db")) as db:
            attach(db, audiences_db, "audiences")
            for table in _AUDIENCE_TABLES:
                execute(db, f"CREATE TABLE {table} AS SELECT * FROM audiences.{table}")
            execute(db, "CREATE INDEX advertiser_matching_id ON advertiser (matching_id)")
            execute(db, "CREATE INDEX advertiser_audience_type ON advertiser (audience_type)")
            db.execute("DETACH DATABASE audiences")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    get_logger().info("Ingested the audiences with the matching data")


def get_lookalike_audience(output_path: str, activated_audiences_path: str,
                           requested_audience_path: str, created_audiences_dir: str) -> None:
    """Copies the user list of the requested (audience type, reach) pair when
    the advertiser published it; any other pair is refused alike."""
    folder = _directory_of(output_path, activation.REQUESTED_USERS_FILE)
    activation.get_lookalike_audience(
        _writing_to(folder), activated_audiences_path, requested_audience_path,
        created_audiences_dir,
        refusal=activation.UNLISTED_PAIR_REFUSAL)


def compute_relevant_users(db_path: str, output_dir: str, segments_path: Optional[str] = None,
                           embeddings_path: Optional[str] = None) -> None:
    _overlap.compute_relevant_users(_writing_to(_directory_of(db_path, "relevant_users.db")),
                                    segments_path=segments_path, embeddings_path=embeddings_path)


def _compute_overlap(db_path: str, relevant_users_path: str, matching_path: str,
                     output_dir: str, audiences_path: Optional[str] = None,
                     round_counts_to: Optional[int] = None) -> None:
    """The matched users in "overlap.db". The rooms that ingest the audiences
    with the matching data name one database for both (no `audiences_path`).
    With `round_counts_to`, "overlap.json" in `output_dir` also shows the
    advertiser's size and the overlap of each audience type, both rounded to
    a multiple of it."""
    folder = _directory_of(db_path, "overlap.db")
    _overlap.overlap_basic(_writing_to(folder), matching_path=matching_path,
                           audiences_path=audiences_path or matching_path,
                           relevant_users_path=relevant_users_path)
    if round_counts_to is not None:
        _write_overlap_sizes(db_path, output_dir, round_counts_to)


def _write_overlap_sizes(overlap_db_path: str, output_dir: str, round_counts_to: int) -> None:
    with connect(overlap_db_path) as db:
        advertiser = db.execute(
            "SELECT t.audience_type, c.count FROM advertiser_audience_type_count c "
            "JOIN audience_type_map t ON t.code = c.audience_type").fetchall()
        matched = dict(db.execute(
            "SELECT t.audience_type, COUNT(DISTINCT m.user_id) FROM matched m "
            "JOIN audience_type_map t ON t.code = m.audience_type "
            "GROUP BY t.audience_type").fetchall())
    entries = [{"audience_type": audience_type,
                "advertiser_size": round_to(size, round_counts_to),
                "overlap_size": round_to(matched.get(audience_type, 0), round_counts_to)}
               for audience_type, size in sorted(advertiser)]
    with open(os.path.join(output_dir, "overlap.json"), "w", encoding="utf-8") as f:
        json.dump({"audience_types": entries}, f)
    # Only rounded sizes leave the node: none in the log.
    get_logger().info("Wrote the overlap sizes of %d audience types", len(entries))


# The scripts call `vx.overlap.compute_overlap(...)`.
overlap = types.SimpleNamespace(compute_overlap=_compute_overlap)


def prepare_advertiser_data(db_path: str, output_dir: str, audiences_path: str) -> None:
    insights.prepare_advertiser_data(db_path=db_path, audiences_path=audiences_path)


def compute_data_insights(db_path: str, output_dir: str, segments_path: str,
                          relevant_users_path: str, demographics_path: Optional[str] = None,
                          matching_path: Optional[str] = None,
                          round_counts_to: Optional[int] = None, round_floats_to: int = 3,
                          min_postmatch_postround_segment_size: int = 100,
                          min_overlap_size_in_statistics: int = 0, drop_na_segments: bool = True,
                          store_results_as_csv: bool = False) -> None:
    """The insights of these rooms: counts rounded, no noise. Without
    `min_overlap_size_in_statistics` (the first legacy room) no audience is
    too small for statistics; the per-segment minimum still holds."""
    insights.compute_data_insights(
        db_path, _writing_to(output_dir),
        insights.InsightsSettings(
            segments_path=segments_path, relevant_users_path=relevant_users_path,
            demographics_path=demographics_path, matching_path=matching_path,
            round_counts_to=round_counts_to, round_floats_to=round_floats_to,
            min_postmatch_postround_segment_size=min_postmatch_postround_segment_size,
            min_overlap_size_in_statistics=min_overlap_size_in_statistics,
            drop_na_segments=drop_na_segments, store_results_as_csv=store_results_as_csv,
            add_noise=False))


def score_users(db_path: str, output_dir: str, relevant_users_path: str, segments_path: str,
                matching_db_path: str, merged_db_path: str,
                embeddings_path: Optional[str] = None,
                demographics_path: Optional[str] = None) -> None:
    """Prepares the training data and scores the relevant users in one step;
    the training data stays in a scratch folder, the scored users go to
    `output_dir`."""
    training = tempfile.mkdtemp()
    try:
        scoring.prepare_training_data(
            db_path, _writing_to(training),
            scoring.TrainingDataSettings(
                relevant_users_path=relevant_users_path, segments_path=segments_path,
                matching_path=matching_db_path, overlap_path=merged_db_path,
                embeddings_path=embeddings_path, demographics_path=demographics_path))
        scoring.score_users(_writing_to(output_dir), training_data_dir=training)
    finally:
        shutil.rmtree(training, ignore_errors=True)
