"""Ingests the publisher's embeddings, when given, as Parquet."""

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

EMBEDDINGS = ROOT + "/input/embeddings"


def main():
    # The embeddings are not validated in the room, which does not know how
    # many embedding columns they have: their data lab validated them.
    if not os.path.exists(EMBEDDINGS) or os.path.getsize(EMBEDDINGS) == 0:
        return
    vx.load_config(ROOT + "/input/config.json")
    with vx.spark_session(input_files=[EMBEDDINGS]) as ss:
        vx.ingest_embeddings(output_dir=ROOT + "/output", csv_path=EMBEDDINGS, ss=ss,
                             temp_dir=ROOT + "/scratch")


if __name__ == "__main__":
    with catch_safe_error():
        main()
