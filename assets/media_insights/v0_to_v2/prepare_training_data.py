"""Writes the lookalike models' training data, one CSV file per scope, and
its description "scopes.json" (in the key order of the rooms before version
3: the users' total first)."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx
from vx_media_dcr.sqlite.db import scratch
from part import prepare_training_data  #@ include media_insights/shared/prepare_training_data.py

with scratch(ROOT + "/output/db.db"), catch_safe_error():
    prepare_training_data(vx, ROOT)
