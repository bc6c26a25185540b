"""The modelled audience insights of the published activated audiences only."""

import json
import os

from quillmoor_util.error import catch_safe_error

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
ACTIVATED_PATH = ROOT + "/input/activated_audiences.json"


def published_pairs():
    pairs = []
    if os.path.isfile(ACTIVATED_PATH) and os.path.getsize(ACTIVATED_PATH) > 0:
        with open(ACTIVATED_PATH, encoding="utf-8") as f:
            configuration = json.load(f)
        for entry in configuration["activated_audiences"]:
            if entry.get("is_published", False) is True:
                pairs.append((entry["audience_type"], entry["reach"]))
    return pairs


if __name__ == "__main__":
    with catch_safe_error():
        pairs = published_pairs()
        with open(ROOT + "/input/modelled_audience_insights/segments.json", encoding="utf-8") as f:
            insights = json.load(f)
        kept = [a for a in insights["audiences"] if (a["audience_type"], a["reach"]) in pairs]
        with open(ROOT + "/output/segments.json", "w", encoding="utf-8") as out:
            json.dump({"audiences": kept}, out)
