"""The audiences the publisher sees: only the published ones."""

import json
from script_frame import ROOT, catch_safe_error  # the build puts the frame here
from vx_media_dcr import audience_builder as vx

AUDIENCES = ROOT + "/input/audiences.json"


def main():
    document = vx.load_audiences_document(AUDIENCES)
    if document is not None:
        document["audiences"] = [a for a in document.get("audiences") or [] if vx.is_published(a)]
    else:
        document = {
            "version": vx.AUDIENCES_JSON_SUPPORTED_VERSION,
            "advertiser_manifest_hash": None,
            "segments_manifest_hash": None,
            "embeddings_manifest_hash": None,
            "demographics_manifest_hash": None,
            "audiences": [],
        }
    with open(ROOT + "/output/audiences.json", "w", encoding="utf-8") as f:
        json.dump(document, f)


if __name__ == "__main__":
    with catch_safe_error():
        main()
