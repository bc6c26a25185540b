"""The users of a requested audience, handed out to the advertiser."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder_v0_to_v4 as vx

USER_LIST = ROOT + "/input/create_audience_user_list/users.parquet"


def main():
    vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/generate_audience.json")
    with vx.spark_session(input_files=[USER_LIST]) as ss:
        vx.get_activated_audience(
            requested_audience=requested_audience,
            audience_user_list_path=USER_LIST,
            audiences_json_path=ROOT + "/input/audiences.json",
            temp_dir=ROOT + "/scratch",
            output_dir=ROOT + "/output",
            require_is_published=False,
            ss=ss,
        )


if __name__ == "__main__":
    with catch_safe_error():
        main()
