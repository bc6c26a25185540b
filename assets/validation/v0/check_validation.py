"""Check node: passes the validated dataset and its types on when the
validation report's outcome is PASSED, and fails otherwise."""

import json
import os
import shutil
import sys

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
VALIDATION_DIR = ROOT + "/input/validation"
OUTPUT_DIR = ROOT + "/output"


def main():
    with open(os.path.join(VALIDATION_DIR, "validation-report.json"), encoding="utf-8") as f:
        document = json.load(f)
    report = document.get("report") if isinstance(document, dict) else None
    if not isinstance(report, dict) or "outcome" not in report:
        sys.stderr.write("Cannot parse outcome of validation report\n")
        return 1
    if report["outcome"] != "PASSED":
        sys.stderr.write("Validation failed\n")
        return 1
    shutil.copyfile(os.path.join(VALIDATION_DIR, "dataset.csv"), os.path.join(OUTPUT_DIR, "dataset.csv"))
    shutil.copyfile(os.path.join(VALIDATION_DIR, "types"), os.path.join(OUTPUT_DIR, "types"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
