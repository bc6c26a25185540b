"""The size of every advertiser audience and of its overlap with the publisher."""

#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    vx.overlap_statistics(
        output_dir=ROOT + "/output",
        overlap_dir=ROOT + "/input/compute_overlap",
        hide_absolute_values_from_insights=config.enable_hide_absolute_audience_sizes,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
