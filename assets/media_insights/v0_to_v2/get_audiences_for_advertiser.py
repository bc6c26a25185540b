"""The advertiser's view of the activation list: every entry the advertiser
activated, followed by an unpublished entry for each retargeting audience
that the room offers and the list does not hold yet (in byte order of the
audience types)."""

import json
import os

from quillmoor_util.error import SafeError, catch_safe_error
from script_root import ROOT  #@ include scripting/frame/script_root.py

AVAILABLE_PATH = ROOT + "/input/compute_available_audiences/available_audiences.json"
ACTIVATED_PATH = ROOT + "/input/activated_audiences.json"
OUTPUT_PATH = ROOT + "/output/activated_audiences.json"
RETARGET = "retarget"


def read_activation_list(path):
    """The activation list, or None when the advertiser has not written one;
    a file that is not JSON is refused with a safe error that names the
    line, never its content."""
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        return None
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except UnicodeDecodeError:
        raise SafeError("The file 'activated_audiences.json' is not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise SafeError("The file 'activated_audiences.json' is not valid JSON "
                        f"(line {error.lineno})") from None


def main():
    with open(AVAILABLE_PATH, encoding="utf-8") as f:
        available = json.load(f)["available_audiences"]
    offered = {entry["audience_type"] for entry in available
               if entry["activation_type"] == RETARGET}

    activation_list = read_activation_list(ACTIVATED_PATH)
    manifest_hash = None
    entries = []
    if activation_list is not None:
        manifest_hash = activation_list.get("advertiser_manifest_hash")
        entries = list(activation_list.get("activated_audiences", []))
        for entry in entries:
            if entry["activation_type"] == RETARGET:
                offered.discard(entry["audience_type"])

    for audience_type in sorted(offered):
        entries.append({"audience_type": audience_type, "activation_type": RETARGET,
                        "is_published": False})

    with open(OUTPUT_PATH, "w", encoding="utf-8") as f:
        json.dump({"advertiser_manifest_hash": manifest_hash, "activated_audiences": entries}, f)


with catch_safe_error():
    main()
