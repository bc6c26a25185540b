"""Writes one user list per activated lookalike (audience type, reach) from
the scored users: "users_<i>.csv", one user id a line, and their index
"activated_audience_users.json"."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    vx.create_activated_audiences(
        vx.NodePaths.under(ROOT),
        scored_users_dir=ROOT + "/input/score_users",
        activated_audiences_path=ROOT + "/input/activated_audiences.json",
    )
