"""Writes the user list of the requested audience, which the advertiser must
have published, to /output/audience_users.csv (one user id a line)."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import media_insights_sqlite as vx

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    paths = vx.NodePaths.under(ROOT)
    vx.get_activated_audience(paths, vx.container_request(
        paths, activated_audiences_path=ROOT + "/input/activated_audiences.json",
        require_is_published=True, with_exclusion_targeting=True))
