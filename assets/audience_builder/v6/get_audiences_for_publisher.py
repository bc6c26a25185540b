"""The audiences the publisher sees: only the published ones."""

import json
#@ frame
from vx_media_dcr import audience_builder as vx  # noqa: E402

AUDIENCES = ROOT + "/input/audiences.json"
PUBLISHED = ("published", "published_as_intermediate")


def main():
    if os.path.exists(AUDIENCES) and os.path.getsize(AUDIENCES) > 0:
        with open(AUDIENCES, encoding="utf-8") as f:
            document = json.load(f)
        document["audiences"] = [
            a for a in document.get("audiences") or []
            if isinstance(a, dict) and isinstance(a.get("mutable"), dict)
            and a["mutable"].get("status") in PUBLISHED]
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
    main()
