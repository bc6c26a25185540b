"""Insights of the activated lookalike audiences."""


from script_root import ROOT  # noqa: F401  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


MIN_OVERLAP_SIZE_IN_STATISTICS = 150
#@ include lookalike_media/early/parts/modelled_audience_insights.py
