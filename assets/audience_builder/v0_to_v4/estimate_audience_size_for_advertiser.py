"""The size of a requested audience, as the advertiser sees it."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/generate_audience.json")
    vx.estimate_audience_size(
        requested_audience=requested_audience,
        audience_user_list_metadata_path=ROOT + "/input/create_audience_user_list/users.metadata.json",
        audiences_json_path=ROOT + "/input/audiences.json",
        output_dir=ROOT + "/output",
        require_is_published=False,
        hide_absolute_values=config.enable_hide_absolute_audience_sizes,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
