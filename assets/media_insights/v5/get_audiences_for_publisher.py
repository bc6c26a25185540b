"""The publisher's view of the activation list: the entries the advertiser
published, in their order."""

import json
import os

from quillmoor_util.error import SafeError, catch_safe_error
from script_root import ROOT  #@ include scripting/frame/script_root.py

ACTIVATED_PATH = ROOT + "/input/activated_audiences.json"
OUTPUT_PATH = ROOT + "/output/activated_audiences.json"


def main():
    view = {"advertiser_manifest_hash": None, "activated_audiences": []}
    if os.path.isfile(ACTIVATED_PATH) and os.path.getsize(ACTIVATED_PATH) > 0:
        try:
            with open(ACTIVATED_PATH, encoding="utf-8") as f:
                activation_list = json.load(f)
        except UnicodeDecodeError:
            raise SafeError("The file 'activated_audiences.json' is not UTF-8 text") from None
        except json.JSONDecodeError as error:
            raise SafeError("The file 'activated_audiences.json' is not valid JSON "
                            f"(line {error.lineno})") from None
        if (not isinstance(activation_list, dict) or "advertiser_manifest_hash" not in activation_list
                or not isinstance(activation_list.get("activated_audiences"), list)
                or not all(isinstance(e, dict) for e in activation_list["activated_audiences"])):
            raise SafeError("The file 'activated_audiences.json' does not hold an object with the keys "
                            "'advertiser_manifest_hash' and 'activated_audiences'")
        view["advertiser_manifest_hash"] = activation_list["advertiser_manifest_hash"]
        view["activated_audiences"] = [entry for entry in activation_list["activated_audiences"]
                                       if entry.get("is_published") is True]
    with open(OUTPUT_PATH, "w", encoding="utf-8") as f:
        json.dump(view, f)


with catch_safe_error():
    main()
