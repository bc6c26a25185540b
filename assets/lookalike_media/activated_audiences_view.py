# The part of the two views of the advertiser's activated audiences that they
# share: the advertiser's own (every entry) and the published one. The build
# puts this text in place of each view's import line (scripting/frame/).

import json
import os
from typing import Any, Dict

from quillmoor_util.error import SafeError, catch_safe_error


def _read_configuration(path: str) -> Dict[str, Any]:
    """The advertiser's configuration; a file that is no JSON object is
    refused with a safe error that names the line, never its content."""
    try:
        with open(path, encoding="utf-8") as f:
            configuration = json.load(f)
    except UnicodeDecodeError:
        raise SafeError("The file 'activated_audiences.json' is not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise SafeError("The file 'activated_audiences.json' is not valid JSON "
                        f"(line {error.lineno})") from None
    if not isinstance(configuration, dict):
        raise SafeError("The file 'activated_audiences.json' does not hold a JSON object")
    return configuration


def view(path: str, published_only: bool) -> Dict[str, Any]:
    view: Dict[str, Any] = {"advertiser_manifest_hash": None, "activated_audiences": []}
    if os.path.isfile(path) and os.path.getsize(path) > 0:
        configuration = _read_configuration(path)
        entries = configuration.get("activated_audiences", [])
        if published_only:
            entries = [e for e in entries if e.get("is_published", False) is True]
        view = {"advertiser_manifest_hash": configuration.get("advertiser_manifest_hash"),
                "activated_audiences": entries}
    return view


def write_view(root: str, published_only: bool) -> None:
    """Writes the view into the output folder below `root`."""
    with catch_safe_error():
        # The view first, so that a refused file leaves no output behind.
        result = view(root + "/input/activated_audiences.json", published_only)
    with open(root + "/output/activated_audiences.json", "w", encoding="utf-8") as out:
        json.dump(result, out)
