"""Computes the population of publisher users that insights and models describe."""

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

MATCHING = ROOT + "/input/ingest_matching/dataset.parquet"
SEGMENTS = ROOT + "/input/ingest_segments/dataset.parquet"
EMBEDDINGS = ROOT + "/input/ingest_embeddings/embeddings.parquet"


def main():
    files = [p for p in (MATCHING, SEGMENTS, EMBEDDINGS) if os.path.exists(p)]
    with vx.spark_session(input_files=files) as ss:
        vx.compute_relevant_users(
            temp_dir=ROOT + "/scratch",
            output_dir=ROOT + "/output",
            matching_path=MATCHING,
            segments_path=SEGMENTS if os.path.exists(SEGMENTS) else None,
            embeddings_path=EMBEDDINGS if os.path.exists(EMBEDDINGS) else None,
            ss=ss,
        )


if __name__ == "__main__":
    with catch_safe_error():
        main()
