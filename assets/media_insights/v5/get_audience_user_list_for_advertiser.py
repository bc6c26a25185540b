"""Writes the user list of the requested audience for the advertiser, from the
advertiser's view of the activation list (published or not)."""

#@ frame
from quillmoor_util.spark import spark_session  # noqa: E402


REQUESTED_AUDIENCE_PATH = ROOT + "/input/requested_audience.json"
ACTIVATED_AUDIENCES_PATH = ROOT + "/input/get_audiences_for_advertiser/activated_audiences.json"
LOOKALIKE_DIR = ROOT + "/input/persist_lookalike_audience_users"
OVERLAP_PATH = ROOT + "/input/overlap_basic/overlap.parquet"
MATCHING_PATH = ROOT + "/input/ingest_matching/matching.parquet"

with catch_safe_error():
    vx.load_config(ROOT + "/input/lm_dcr_config.json")
    with open(REQUESTED_AUDIENCE_PATH, encoding="utf-8") as f:
        requested_audience = vx.RequestedAudience.from_json(f.read())
    inputs = [p for p in (OVERLAP_PATH, MATCHING_PATH, LOOKALIKE_DIR) if os.path.exists(p)]
    with spark_session(ROOT + "/scratch", name="MDCR",
                       config=vx.utils.get_spark_config(inputs) if inputs else None) as ss:
        vx.get_activated_audience(
            ss=ss,
            requested_audience=requested_audience,
            activated_audiences_path=ACTIVATED_AUDIENCES_PATH,
            lookalike_audiences_dir=LOOKALIKE_DIR,
            lookalike_audiences_config_path=LOOKALIKE_DIR + "/activated_audience_users.json",
            overlap_path=OVERLAP_PATH,
            matching_path=MATCHING_PATH,
            output_csv_path=ROOT + "/output/audience_users.csv",
            output_dir=ROOT + "/output",
            require_is_published=False,
            temp_dir=ROOT + "/scratch",
        )
