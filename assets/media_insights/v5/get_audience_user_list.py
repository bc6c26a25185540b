"""Writes the user list of the requested audience, which must be published."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr.common.paths import NodePaths
from vx_media_dcr.spark.user_lists import write_requested_audience_users

with catch_safe_error():
    write_requested_audience_users(
        NodePaths.under(ROOT), activated_audiences_path=ROOT + "/input/activated_audiences.json",
        require_is_published=True)
