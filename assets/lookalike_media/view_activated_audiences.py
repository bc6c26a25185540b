"""The advertiser's activated audiences configuration, as published."""

import json
import os

from quillmoor_util.error import SafeError, catch_safe_error

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
INPUT_PATH = ROOT + "/input/activated_audiences.json"


def _read_configuration():
    """The advertiser's configuration; a file that is no JSON object is
    refused with a safe error that names the line, never its content."""
    try:
        with open(INPUT_PATH, encoding="utf-8") as f:
            configuration = json.load(f)
    except UnicodeDecodeError:
        raise SafeError("The file 'activated_audiences.json' is not UTF-8 text") from None
    except json.JSONDecodeError as error:
        raise SafeError("The file 'activated_audiences.json' is not valid JSON "
                        f"(line {error.lineno})") from None
    if not isinstance(configuration, dict):
        raise SafeError("The file 'activated_audiences.json' does not hold a JSON object")
    return configuration


def view(published_only):
    view = {"advertiser_manifest_hash": None, "activated_audiences": []}
    if os.path.isfile(INPUT_PATH) and os.path.getsize(INPUT_PATH) > 0:
        configuration = _read_configuration()
        entries = configuration.get("activated_audiences", [])
        if published_only:
            entries = [e for e in entries if e.get("is_published", False) is True]
        view = {"advertiser_manifest_hash": configuration.get("advertiser_manifest_hash"),
                "activated_audiences": entries}
    return view


if __name__ == "__main__":
    with catch_safe_error():
        # The view first, so that a refused file leaves no output behind.
        result = view(published_only=False)
    with open(ROOT + "/output/activated_audiences.json", "w", encoding="utf-8") as out:
        json.dump(result, out)
