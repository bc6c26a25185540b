"""The users of a requested audience, for the advertiser."""

import os
import sys
import tarfile

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
PACKAGE_DIR = ROOT + "/tmp/vx-media-dcr"

os.makedirs(PACKAGE_DIR, exist_ok=True)
with tarfile.open(ROOT + "/input/vx_media_dcr.tar.gz") as archive:
    archive.extractall(PACKAGE_DIR)
sys.path.append(PACKAGE_DIR)

import vx_media_dcr as vx  # noqa: E402
from quillmoor_util.error import catch_safe_error  # noqa: E402

USER_LIST = ROOT + "/input/create_audience_user_list/users.parquet"


def main():
    config = vx.load_config(ROOT + "/input/config.json")
    requested_audience = vx.load_requested_audience(ROOT + "/input/generate_audience.json")
    if not config.enable_remarketing and requested_audience.is_target_audience_advertiser:
        raise vx.MediaDcrError.from_safe(
            "Target audience is of type advertiser, but remarketing is not allowed in this DCR")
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
