"""Joins the publisher's matching data with the ingested audiences."""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        vx.ingest_matching(output_dir=ROOT + "/output",
                           audiences_db_path=ROOT + "/input/ingest_audiences/audiences.db",
                           matching_csv_path=ROOT + "/input/matching")
