"""Ingests the advertiser's validated audiences, with the ingestion report."""


from script_root import ROOT  #@ include scripting/frame/script_root.py
#@ include lookalike_media/early/parts/unpack.py
from quillmoor_util.error import catch_safe_error  # noqa: E402
from vx_media_dcr import lookalike_early as vx  # noqa: E402


if __name__ == "__main__":
    with catch_safe_error():
        vx.ingest_audiences(output_dir=ROOT + "/output",
                            csv_path=ROOT + "/input/audiences/dataset.csv")
