"""Compute overlap between publisher and advertiser users.

Output files:
- /output/overlap.json: {"audience_types": [{"audience_type", "advertiser_size",
  "overlap_size"}, ...]}, the sizes rounded to ROUND_COUNTS_TO
- /output/overlap.db"""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


# One database holds both the audiences and the matching data.
AUDIENCES_DB = MATCHING_DB = ROOT + "/input/ingest_matching_info/matching.db"
ROUND_COUNTS_TO = 100
#@ include lookalike_media/early/parts/overlap_basic.py
