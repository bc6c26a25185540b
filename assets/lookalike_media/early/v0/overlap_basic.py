"""Compute overlap between publisher and advertiser users.

Output files:
- /output/overlap.json: {"audience_types": [{"audience_type", "advertiser_size",
  "overlap_size"}, ...]}, the sizes rounded to ROUND_COUNTS_TO
- /output/overlap.db"""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


ROUND_COUNTS_TO = 100

if __name__ == "__main__":
    with catch_safe_error():
        # One database holds both the audiences and the matching data.
        vx.overlap.compute_overlap(
            ROOT + "/output/overlap.db",
            round_counts_to=ROUND_COUNTS_TO,
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            matching_path=ROOT + "/input/ingest_matching_info/matching.db",
            output_dir=ROOT + "/output")
