"""Check node: succeeds when the validation report's outcome is PASSED and
fails otherwise."""

import json
import os
import sys

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
REPORT_PATH = ROOT + "/input/validation/validation-report.json"


def main():
    with open(REPORT_PATH, encoding="utf-8") as f:
        document = json.load(f)
    report = document.get("report") if isinstance(document, dict) else None
    if not isinstance(report, dict) or "outcome" not in report:
        sys.stderr.write("Cannot parse outcome of validation report\n")
        return 1
    if report["outcome"] != "PASSED":
        sys.stderr.write("Validation failed\n")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
