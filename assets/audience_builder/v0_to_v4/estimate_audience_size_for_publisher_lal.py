"""The size of a requested lookalike audience, as the publisher sees it."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx


def main():
    vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/lal_audience.json")
    vx.estimate_audience_size(
        requested_audience=requested_audience,
        audience_user_list_metadata_path=ROOT + "/input/create_audience_user_list_lal/users.metadata.json",
        audiences_json_path=ROOT + "/input/audiences.json",
        output_dir=ROOT + "/output",
        require_is_published=True,
        hide_absolute_values=False,
    )


if __name__ == "__main__":
    with catch_safe_error():
        main()
