"""The advertiser's activated audiences configuration, as published."""

import json
import os

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
INPUT_PATH = ROOT + "/input/activated_audiences.json"


def view(published_only):
    view = {"advertiser_manifest_hash": None, "activated_audiences": []}
    if os.path.isfile(INPUT_PATH) and os.path.getsize(INPUT_PATH) > 0:
        with open(INPUT_PATH, encoding="utf-8") as f:
            configuration = json.load(f)
        entries = configuration.get("activated_audiences", [])
        if published_only:
            entries = [e for e in entries if e.get("is_published", False) is True]
        view = {"advertiser_manifest_hash": configuration.get("advertiser_manifest_hash"),
                "activated_audiences": entries}
    return view


if __name__ == "__main__":
    with open(ROOT + "/output/activated_audiences.json", "w", encoding="utf-8") as out:
        json.dump(view(published_only=False), out)
