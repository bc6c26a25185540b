"""The advertiser's view of the activation list: every entry the advertiser
activated, followed by an unpublished entry for each retargeting and
exclusion-targeting audience that the room offers and the list does not hold
yet (retargeting first, each kind in byte order of the audience types)."""

import json
import os

from quillmoor_util.error import SafeError, catch_safe_error
from script_root import ROOT  #@ include scripting/frame/script_root.py

AVAILABLE_PATH = ROOT + "/input/compute_available_audiences/available_audiences.json"
ACTIVATED_PATH = ROOT + "/input/activated_audiences.json"
OUTPUT_PATH = ROOT + "/output/activated_audiences.json"
DEFAULT_KINDS = ("retarget", "exclusion_targeting")


def read_json(path, name):
    """The file's JSON value; a file that is not UTF-8 JSON is refused with a
    safe error that names the file and the line, never its content."""
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except UnicodeDecodeError:
        raise SafeError(f"The file '{name}' is not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise SafeError(f"The file '{name}' is not valid JSON (line {error.lineno})") from None


def read_activation_list(path):
    """The activation list, or None when the advertiser has not written one;
    one that is not an object holding the manifest hash and a list of
    entries, each naming its audience type and activation type, is refused."""
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        return None
    activation_list = read_json(path, "activated_audiences.json")
    if (not isinstance(activation_list, dict) or "advertiser_manifest_hash" not in activation_list
            or not isinstance(activation_list.get("activated_audiences"), list)):
        raise SafeError("The file 'activated_audiences.json' does not hold an object with the keys "
                        "'advertiser_manifest_hash' and 'activated_audiences'")
    for number, entry in enumerate(activation_list["activated_audiences"], 1):
        if (not isinstance(entry, dict) or not isinstance(entry.get("audience_type"), str)
                or not isinstance(entry.get("activation_type"), str)):
            raise SafeError(f"Entry {number} of the file 'activated_audiences.json' has no "
                            "audience type or activation type")
    return activation_list


def main():
    available = read_json(AVAILABLE_PATH, "available_audiences.json")["available_audiences"]
    offered = {kind: {entry["audience_type"] for entry in available.get(kind, [])}
               for kind in DEFAULT_KINDS}

    activation_list = read_activation_list(ACTIVATED_PATH)
    manifest_hash = None
    entries = []
    if activation_list is not None:
        manifest_hash = activation_list["advertiser_manifest_hash"]
        entries = list(activation_list["activated_audiences"])
        for entry in entries:
            kind = entry["activation_type"]
            if kind not in offered:
                continue
            # An activated audience must still be on offer, and only once.
            if entry["audience_type"] not in offered[kind]:
                raise SafeError(f"An activated {kind} audience is not (or no longer) available, "
                                "or is activated twice")
            offered[kind].remove(entry["audience_type"])

    for kind in DEFAULT_KINDS:
        for audience_type in sorted(offered[kind]):
            entries.append({"audience_type": audience_type, "activation_type": kind,
                            "is_published": False})

    with open(OUTPUT_PATH, "w", encoding="utf-8") as f:
        json.dump({"advertiser_manifest_hash": manifest_hash, "activated_audiences": entries}, f)


with catch_safe_error():
    main()
