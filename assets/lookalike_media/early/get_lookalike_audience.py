"""Download a list of users for one of the generated audiences.
This computation should only be executed by the publisher."""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        vx.get_lookalike_audience(
            output_path=ROOT + "/output/audience_users.csv",
            activated_audiences_path=ROOT + "/input/activated_audiences.json",
            requested_audience_path=ROOT + "/input/requested_audience.json",
            created_audiences_dir=ROOT + "/input/create_activated_audiences")
