"""Overlap insights between the advertiser's audiences and the publisher's users."""

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from shared_insights import overlap_insights  #@ include lookalike_media/shared_insights.py

if __name__ == "__main__":
    with catch_safe_error():
        overlap_insights(ROOT, round_counts_to=100, add_noise=False)
