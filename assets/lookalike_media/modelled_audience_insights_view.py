"""The modelled audience insights of the published activated audiences only."""

import json
import os

from quillmoor_util.error import SafeError, catch_safe_error
from script_root import ROOT  #@ include scripting/frame/script_root.py

ACTIVATED_PATH = ROOT + "/input/activated_audiences.json"


def published_pairs():
    pairs = []
    if os.path.isfile(ACTIVATED_PATH) and os.path.getsize(ACTIVATED_PATH) > 0:
        try:
            with open(ACTIVATED_PATH, encoding="utf-8") as f:
                configuration = json.load(f)
        except UnicodeDecodeError:
            raise SafeError("The file 'activated_audiences.json' is not UTF-8 text") from None
        except json.JSONDecodeError as error:
            raise SafeError("The file 'activated_audiences.json' is not valid JSON "
                            f"(line {error.lineno})") from None
        if not isinstance(configuration, dict):
            raise SafeError("The file 'activated_audiences.json' does not hold a JSON object")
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
