"""The users of a requested lookalike audience, from the scored users."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

if __name__ == "__main__":
    with catch_safe_error():
        vx.create_requested_user_list(vx.NodePaths.under(ROOT), lookalike=True)
