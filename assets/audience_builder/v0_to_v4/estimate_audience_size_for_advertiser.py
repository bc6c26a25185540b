"""The size of a requested audience, as the advertiser sees it."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

if __name__ == "__main__":
    with catch_safe_error():
        vx.estimate_requested_audience_size(vx.NodePaths.under(ROOT), lookalike=False,
                                            for_publisher=False)
