"""Overlap insights between the advertiser's audiences and the publisher's
users. Every audience gets statistics, however small its overlap; only the
segments below MIN_POSTMATCH_POSTROUND_SEGMENT_SIZE are left out."""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


# One database holds both the audiences and the matching data.
AUDIENCES_DB = MATCHING_DB = ROOT + "/input/ingest_matching_info/matching.db"
MIN_OVERLAP_SIZE_IN_STATISTICS = 0
#@ include lookalike_media/early/parts/consentless_overlap_insights.py
