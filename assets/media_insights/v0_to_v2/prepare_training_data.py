"""Writes the lookalike models' training data, one CSV file per scope, and
its description "scopes.json" (in the key order of the rooms before version
3: the users' total first)."""

import os

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx
from part import prepare_training_data  #@ include media_insights/shared/prepare_training_data.py

try:
    with catch_safe_error():
        prepare_training_data(vx, ROOT)
finally:
    # The scratch database is no part of the result, nor left after a
    # failure (the guard ends the process).
    if os.path.exists(ROOT + "/output/db.db"):
        os.remove(ROOT + "/output/db.db")
