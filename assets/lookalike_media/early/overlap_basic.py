"""Compute overlap between publisher and advertiser users.

Output files:
- /output/overlap.db"""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


AUDIENCES_DB = ROOT + "/input/ingest_audiences/audiences.db"
MATCHING_DB = ROOT + "/input/ingest_matching/matching.db"
ROUND_COUNTS_TO = None
#@ include lookalike_media/early/parts/overlap_basic.py
