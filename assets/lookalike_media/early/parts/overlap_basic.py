# ruff: noqa: F821
# The work of the overlap_basic script of the early lookalike rooms; the
# script that includes it defines ROOT, vx, catch_safe_error, the paths of
# the ingested matching data (and audiences) it reads, and ROUND_COUNTS_TO:
# None keeps the sizes inside overlap.db, a number also writes overlap.json
# with the sizes rounded to it.
if __name__ == "__main__":
    with catch_safe_error():
        vx.overlap.compute_overlap(
            ROOT + "/output/overlap.db",
            relevant_users_path=ROOT + "/input/compute_relevant_users/relevant_users.db",
            audiences_path=AUDIENCES_DB,
            matching_path=MATCHING_DB,
            output_dir=ROOT + "/output",
            round_counts_to=ROUND_COUNTS_TO)
