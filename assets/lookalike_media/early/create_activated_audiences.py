"""One user list per activated (audience, reach) pair.

Output files:
- /output/activated_audience_users.json: {"activated_audiences": [{"audience_type",
  "reach", "users_file"}, ...]}
- one users file per entry, one user id per line"""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        vx.create_activated_audiences(
            output_dir=ROOT + "/output",
            scored_users_dir=ROOT + "/input/score_users",
            activated_audiences_path=ROOT + "/input/activated_audiences.json")
