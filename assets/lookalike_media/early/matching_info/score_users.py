"""Prepares the training data and scores every relevant user for likeness to the seed audiences."""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402,F401
from vx_media_dcr import lookalike_early as vx  # noqa: E402,F401


MATCHING_DB = ROOT + "/input/ingest_matching_info/matching.db"
#@ include lookalike_media/early/parts/score_users.py
