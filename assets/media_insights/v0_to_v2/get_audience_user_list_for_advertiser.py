"""Writes the user list of the requested audience for the advertiser, from
the advertiser's view of the activation list (which also offers the
retargeting audiences not activated yet), to /output/audience_users.csv (one
user id a line). The room adds this computation on demand."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_v0_to_v2 as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    paths = vx.NodePaths.under(ROOT)
    vx.get_activated_audience(paths, vx.container_request(
        paths, activated_audiences_path=ROOT + "/input/get_audiences_for_advertiser/activated_audiences.json",
        require_is_published=False, with_exclusion_targeting=False))
