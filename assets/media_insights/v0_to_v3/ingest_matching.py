"""Ingests the publisher's matching data (user id, matching id) into
/output/matching.db, with the matching-id codes of the ingested audiences."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.ingest_matching(vx.NodePaths.under(ROOT),
                       audiences_db_path=ROOT + "/input/ingest_audiences/audiences.db",
                       matching_csv_path=ROOT + "/input/matching")
