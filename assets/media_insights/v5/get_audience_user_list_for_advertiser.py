"""Writes the user list of the requested audience for the advertiser, from the
advertiser's view of the activation list (published or not)."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr.common.paths import NodePaths
from vx_media_dcr.spark.user_lists import write_requested_audience_users

with catch_safe_error():
    write_requested_audience_users(
        NodePaths.under(ROOT),
        activated_audiences_path=ROOT + "/input/get_audiences_for_advertiser/activated_audiences.json",
        require_is_published=False)
