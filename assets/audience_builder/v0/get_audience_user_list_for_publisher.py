"""The users of a requested audience, handed out to the publisher.
Rooms of this version hand out an advertiser audience whether remarketing is on or not."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

if __name__ == "__main__":
    with catch_safe_error():
        vx.get_requested_user_list(vx.NodePaths.under(ROOT), lookalike=False, for_publisher=True,
                                   remarketing_checked=False)
