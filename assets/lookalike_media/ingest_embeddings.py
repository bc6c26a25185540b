"""Ingests the publisher's embeddings, when provided, into a database in /output."""

import os
import sys
import tarfile

# Tests run the script inside a temporary root; in the enclave this is empty.
ROOT = os.environ.get("TZR_TEST_ROOT", "")
PACKAGE_DIR = ROOT + "/tmp/vx-media-dcr"

os.makedirs(PACKAGE_DIR, exist_ok=True)
with tarfile.open(ROOT + "/input/vx_media_dcr.tar.gz") as archive:
    archive.extractall(PACKAGE_DIR)
sys.path.append(PACKAGE_DIR)

import vx_media_dcr as vx  # noqa: E402
from quillmoor_util.error import catch_safe_error  # noqa: E402

CONFIG_PATH = ROOT + "/input/lm_dcr_config.json"

if __name__ == "__main__":
    with catch_safe_error():
        # Not validated in the room: the number of embedding columns is not
        # known here, and the data lab validated the file already.
        if os.path.isfile(ROOT + "/input/embeddings") and os.path.getsize(ROOT + "/input/embeddings") > 0:
            vx.init_from_path(CONFIG_PATH)
            vx.ingest_embeddings(output_dir=ROOT + "/output", csv_path=ROOT + "/input/embeddings")
