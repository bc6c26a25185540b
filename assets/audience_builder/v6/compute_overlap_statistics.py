"""The size of every advertiser audience and of its overlap with the publisher."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    vx.overlap_statistics(
        vx.NodePaths.under(ROOT),
        overlap_dir=ROOT + "/input/compute_overlap",
        hide_absolute_values_from_insights=config.enable_hide_absolute_audience_sizes,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
