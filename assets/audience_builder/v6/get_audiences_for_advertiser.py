"""The audiences the advertiser sees: the stored document, or one default
audience per audience type of the overlap while none is stored."""

import json

from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

AUDIENCES = ROOT + "/input/audiences.json"
OVERLAP_METADATA = ROOT + "/input/compute_overlap/overlap.metadata.json"


def write(document):
    with open(ROOT + "/output/audiences.json", "w", encoding="utf-8") as f:
        json.dump(document, f)


def main():
    stored = vx.load_audiences_document(AUDIENCES)
    if stored is not None:
        write(stored)
        return
    with open(OVERLAP_METADATA, encoding="utf-8") as f:
        overlap = json.load(f)
    counts = {t: entry["overlap_count"] for t, entry in overlap["audiences"].items()}
    config = vx.load_config(ROOT + "/input/config.json")
    audiences = []
    for audience_type in sorted(counts):
        entry = {
            "id": "overlap-" + audience_type,
            "kind": "advertiser",
            "audience_type": audience_type,
            "mutable": {"name": "All publisher users in " + audience_type, "status": "ready"},
        }
        if not config.enable_hide_absolute_audience_sizes:
            entry["audience_size"] = vx.round_audience_size(counts[audience_type])
        audiences.append(entry)
    write({
        "version": vx.AUDIENCES_JSON_SUPPORTED_VERSION,
        "advertiser_manifest_hash": None,
        "segments_manifest_hash": None,
        "embeddings_manifest_hash": None,
        "demographics_manifest_hash": None,
        "matching_manifest_hash": None,
        "audiences": audiences,
    })


if __name__ == "__main__":
    with catch_safe_error():
        main()
