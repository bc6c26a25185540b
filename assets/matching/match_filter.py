"""Republishes the matching results without the joined rows: copies
/input/match_results into /output, leaving out every dataset.csv."""

import os
from shutil import copytree, ignore_patterns

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")

copytree(ROOT + "/input/match_results", ROOT + "/output",
         ignore=ignore_patterns("dataset.csv"), dirs_exist_ok=True)
