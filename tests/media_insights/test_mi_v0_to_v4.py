"""Media insights compute v0 to v4: creation, the compiled graph of each feature
combination that changes it, the grants, and the upgrade to v5."""

import json
import re

import _tzr_py as m
import pytest
from room_helpers import create_form, with_changes
from test_v5_graph import (
    AUDIENCES,
    DOWNLOAD,
    HEAD,
    INGESTION_CONTAINERS,
    INSIGHTS,
    LOOKALIKE,
    MEMBERS,
    MODEL_QUALITY,
    companions,
)
from test_v5_permissions import (
    ALL,
    AUDIT,
    DATASETS,
    DEV,
    ROOM,
    STATUS,
    E,
    R,
    U,
    audiences_owner_batch,
    batch,
    dev_batch,
    join,
    role_lists,
    room_batch,
)
from test_v5_permissions import AUDIENCES as AUDIENCE_GRANTS
from test_v5_permissions import DOWNLOAD as DOWNLOAD_GRANTS
from test_v5_permissions import INSIGHTS as INSIGHT_GRANTS
from test_v5_permissions import MODEL_QUALITY as MODEL_QUALITY_GRANTS
from v5_documents import (
    branch,
    compile_document,
    elements,
    ids,
    image,
    mounts,
    static_content,
)

# The switches of each version's create form, in key order.
SWITCHES = {
    0: ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting"],
    1: ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting",
        "hideAbsoluteValuesFromInsights"],
    2: ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting", "enableDataPartner",
        "hideAbsoluteValuesFromInsights"],
}
SWITCHES[3] = SWITCHES[4] = SWITCHES[2] + ["enableExclusionTargeting"]
KEY_COUNTS = {0: 21, 1: 22, 2: 25, 3: 26, 4: 26}
MODEL_EVALUATION = {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["JACCARD"]}
OLD_VALIDATION = ["__validation_script", "__validation_check", "audiences_validation_config",
                  "audiences_validation", "audiences_validation_report", "audiences_validation_check"]
# v0 to v2 score once and list users without the matching.
OLD_LOOKALIKE = [n for n in LOOKALIKE if not n.startswith("score_users_for_model_evaluation")]


def creation(version, **changes):
    record = create_form("Campaign room", SWITCHES[version], {})
    if version < 2:
        del record["dataPartnerEmails"]
    return with_changes(record, changes)


def create(version, record):
    return json.loads(m.create_media_insights_dcr_serialized(json.dumps({f"v{version}": record})))


def compile_created(pb, version, record):
    return compile_document(pb, create(version, record))


def head(version):
    """The elements every room has, up to the three computations always there."""
    if version >= 4:
        return HEAD
    start = HEAD.index("__validation_script")
    return HEAD[:start] + OLD_VALIDATION + HEAD[start + 7:]


# ---- creation -----------------------------------------------------------------

ALWAYS = {0: ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS"],
          1: ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE"],
          2: ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE"],
          3: ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE",
              "ENABLE_EXTENDED_LAL_QUALITY_STATS"],
          4: ["ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE",
              "ENABLE_BATCHED_XGB_TRAINING", "ENABLE_UPDATED_INSIGHTS_PRIVACY_POLICY",
              "ENABLE_EXTENDED_LAL_QUALITY_STATS"]}
EVERY_FEATURE = {
    0: ["ENABLE_LOOKALIKE", "ENABLE_INSIGHTS", "ENABLE_RETARGETING",
        "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET",
        "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE", "ENABLE_TIMER_REPORT", "NOISY_OUTPUTS"],
    1: ["ENABLE_LOOKALIKE", "ENABLE_INSIGHTS", "ENABLE_RETARGETING", "HIDE_ABSOLUTE_VALUES_FROM_INSIGHTS",
        "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE",
        "ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE"],
    2: ["ENABLE_LOOKALIKE", "ENABLE_INSIGHTS", "ENABLE_RETARGETING", "HIDE_ABSOLUTE_VALUES_FROM_INSIGHTS",
        "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE",
        "ENABLE_DATA_PARTNER", "ENABLE_TIMER_REPORT", "NOISY_OUTPUTS", "ENABLE_EXCLUDE_SEED_AUDIENCE",
        "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD"],
}
EVERY_FEATURE[3] = EVERY_FEATURE[2] + ["ENABLE_EXCLUSION_TARGETING", "ENABLE_EXTENDED_LAL_QUALITY_STATS"]
EVERY_FEATURE[4] = (EVERY_FEATURE[2][:11] + ["ENABLE_BATCHED_XGB_TRAINING",
                                             "ENABLE_UPDATED_INSIGHTS_PRIVACY_POLICY",
                                             "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD",
                                             "ENABLE_EXCLUSION_TARGETING",
                                             "ENABLE_EXTENDED_LAL_QUALITY_STATS"])


@pytest.mark.parametrize("version", range(5))
def test_feature_lists(version):
    assert create(version, creation(version))["v0"]["features"] == \
        ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"] + ALWAYS[version]
    off = create(version, creation(version, enableRateLimitingOnPublishDataset=False))
    assert off["v0"]["features"] == ALWAYS[version]
    every = {switch: True for switch in SWITCHES[version]}
    every.update(modelEvaluation=MODEL_EVALUATION, enableRateLimitingOnPublishDataset=True)
    if version >= 2:
        every["enableAdvertiserAudienceDownload"] = True
    assert create(version, creation(version, **every))["v0"]["features"] == EVERY_FEATURE[version]


@pytest.mark.parametrize("version", range(5))
def test_created_compute_record(version):
    document = create(version, creation(version, rateLimitPublishDataWindowSeconds=0, enableInsights=True,
                                        enableLookalike=True, hashMatchingIdWith="SHA256_HEX"))["v0"]
    compute = document["compute"][f"v{version}"]
    assert len(compute) == (16 if version < 2 else 17)
    assert (compute["rateLimitPublishDataWindowSeconds"],
            compute["rateLimitPublishDataNumPerWindow"]) == (0, 10)
    assert compute["hashMatchingIdWith"] == "SHA256_HEX" and compute["modelEvaluation"] is None
    if version >= 2:
        assert compute["dataPartnerEmails"] == ["dp@x.com"]
    # The requirements are the same in every version.
    same = creation(3, rateLimitPublishDataWindowSeconds=0, enableInsights=True, enableLookalike=True,
                    hashMatchingIdWith="SHA256_HEX")
    assert document["consumes"] == create(5, same)["v0"]["consumes"]


def test_v1_form_skips_the_data_partner_keys():
    document = create(1, creation(1, enableDataPartner=True, dataPartnerEmails=["dp@x.com"]))["v0"]
    assert "ENABLE_DATA_PARTNER" not in document["features"]
    assert "dataPartnerEmails" not in document["compute"]["v1"]


@pytest.mark.parametrize("version", range(5))
def test_create_form_reader_errors(version):
    name = f"CreateMediaInsightsV{version}"
    count = KEY_COUNTS[version]
    def error(parameters):
        with pytest.raises(OSError) as info:
            m.create_media_insights_dcr_serialized(json.dumps({f"v{version}": parameters}))
        return info.value.args[0]

    assert error(["room-1"]).startswith("Failed to create Media Insights DCR: invalid length 1,"
                                        f" expected struct {name} with {count} elements")
    assert "missing field `enableDebugMode`" in error(with_changes(creation(version),
                                                                   {"enableDebugMode": None}))
    assert f"expected struct {name}" in error("text")
    assert "duplicate field `id`" in error_text(version, '{"id":"a","id":"b"}')


# The array form: every key's value in key order.
PARTIES = ["id", "name", "mainPublisherEmail", "mainAdvertiserEmail", "publisherEmails",
           "advertiserEmails", "observerEmails", "agencyEmails"]
RATE_LIMITS = ["enableRateLimitingOnPublishDataset", "rateLimitPublishDataWindowSeconds",
               "rateLimitPublishDataNumPerWindow"]
CERTIFICATE_TO_HASHING = ["authenticationRootCertificatePem", "driverEnclaveSpecification",
                          "pythonEnclaveSpecification", "matchingIdFormat", "hashMatchingIdWith"]


def array_keys(version):
    partners = ["dataPartnerEmails"] if version >= 2 else []
    download = ["enableAdvertiserAudienceDownload"] if version >= 2 else []
    return (PARTIES + partners + SWITCHES[min(version, 3)] + ["modelEvaluation"] + RATE_LIMITS
            + download + CERTIFICATE_TO_HASHING)


# (version, values given, the length reported or None when the array reads).
# An array that stops just before "modelEvaluation" (v0 12, v1 13, v2 15, v3 and
# v4 16 values) reads it as absent and fails one position later; stopping
# before any other optional key ("dataPartnerEmails", the audience download,
# the hashing) reports the values given. v5 has no such exception.
ARRAY_LENGTHS = [
    (0, 11, 11), (0, 12, 13), (0, 13, 13), (0, 20, 20), (0, 21, None),
    (1, 12, 12), (1, 13, 14), (1, 14, 14), (1, 21, 21), (1, 22, None),
    (2, 8, 8), (2, 14, 14), (2, 15, 16), (2, 16, 16), (2, 19, 19), (2, 24, 24), (2, 25, None),
    (3, 8, 8), (3, 15, 15), (3, 16, 17), (3, 17, 17), (3, 20, 20), (3, 25, 25), (3, 26, None),
    (4, 15, 15), (4, 16, 17), (4, 17, 17), (4, 25, 25), (4, 26, None),
    (5, 16, 16), (5, 26, None),
]


@pytest.mark.parametrize("version,given,reported", ARRAY_LENGTHS)
def test_create_form_array_lengths(version, given, reported):
    keys = array_keys(version)
    count = KEY_COUNTS.get(version, 26)
    assert len(keys) == count
    record = create_form("Campaign room", SWITCHES[min(version, 3)],
                         {"modelEvaluation": MODEL_EVALUATION, "enableRateLimitingOnPublishDataset": False,
                          "rateLimitPublishDataWindowSeconds": 60, "rateLimitPublishDataNumPerWindow": 3,
                          "hashMatchingIdWith": "SHA256_HEX"})
    if version >= 2:
        record["enableAdvertiserAudienceDownload"] = True
    else:
        del record["dataPartnerEmails"]
    values = [record[key] for key in keys][:given]
    if reported is None:
        assert create(version, values) == create(version, record)
        # One value more than the form has keys is refused.
        assert "trailing characters" in error_text(version, json.dumps(values + [None]))
        return
    name = f"CreateMediaInsightsV{version}"
    assert re.fullmatch(
        re.escape(f"Failed to create Media Insights DCR: invalid length {reported}, "
                  f"expected struct {name} with {count} elements") + r" at line 1 column \d+",
        error_text(version, json.dumps(values)))


def error_text(version, record_text):
    with pytest.raises(OSError) as info:
        m.create_media_insights_dcr_serialized(f'{{"v{version}":{record_text}}}')
    return info.value.args[0]


# ---- the compiled graph -------------------------------------------------------

def old_audiences(download=False):
    return AUDIENCES + (DOWNLOAD if download else [])


GRAPHS = [
    # version, switches, segments after the three computations always there
    *[(v, {}, []) for v in range(5)],
    *[(v, {"enableInsights": True}, INSIGHTS) for v in range(5)],
    *[(v, {"enableRetargeting": True}, AUDIENCES) for v in range(5)],
    *[(v, {"enableLookalike": True}, OLD_LOOKALIKE + AUDIENCES) for v in range(3)],
    *[(v, {"enableLookalike": True}, LOOKALIKE + AUDIENCES) for v in (3, 4)],
    *[(v, {"enableLookalike": True, "modelEvaluation": MODEL_EVALUATION},
       OLD_LOOKALIKE + AUDIENCES + MODEL_QUALITY) for v in range(3)],
    *[(v, {"enableLookalike": True, "modelEvaluation": MODEL_EVALUATION},
       LOOKALIKE + AUDIENCES + MODEL_QUALITY) for v in (3, 4)],
    *[(v, {"modelEvaluation": MODEL_EVALUATION}, []) for v in range(5)],
    (2, {"enableAdvertiserAudienceDownload": True}, []),
    (2, {"enableRetargeting": True, "enableAdvertiserAudienceDownload": True}, old_audiences(True)),
    *[(v, {"enableExclusionTargeting": True}, AUDIENCES) for v in (3, 4)],
    *[(v, {"enableExclusionTargeting": True, "enableAdvertiserAudienceDownload": True}, AUDIENCES + DOWNLOAD)
      for v in (3, 4)],
    (2, {"enableDataPartner": True}, []),
]


@pytest.mark.parametrize("version,switches,segments", GRAPHS)
def test_element_order_by_features(pb, version, switches, segments):
    room = compile_created(pb, version, creation(version, **switches))
    members = MEMBERS + (["permission_data_partner_dp@x.com"] if switches.get("enableDataPartner") else [])
    quality = ["permission_quillmoor_"] if version >= 3 and MODEL_QUALITY[1] in segments else []
    got = [i if not i.startswith("permission_quillmoor_") else "permission_quillmoor_" for i in ids(room)]
    assert got == head(version) + segments + ["authentication_method"] + members + quality


def test_features_a_version_does_not_know_change_nothing(pb):
    """A hand-edited v0 or v1 room with later features compiles as one without them."""
    for version in (0, 1):
        document = create(version, creation(version, enableRetargeting=True))
        plain = m.compile_media_insights_dcr_serialized(json.dumps(document))
        document["v0"]["features"] += ["ENABLE_DATA_PARTNER", "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD",
                                       "ENABLE_EXCLUSION_TARGETING"]
        assert m.compile_media_insights_dcr_serialized(json.dumps(document)) == plain
    document = create(2, creation(2, enableRetargeting=True))
    plain = m.compile_media_insights_dcr_serialized(json.dumps(document))
    document["v0"]["features"].append("ENABLE_EXCLUSION_TARGETING")
    assert m.compile_media_insights_dcr_serialized(json.dumps(document)) == plain


def test_v4_ignores_its_marker_features(pb):
    document = create(4, creation(4, enableLookalike=True))
    plain = m.compile_media_insights_dcr_serialized(json.dumps(document))
    document["v0"]["features"] = [f for f in document["v0"]["features"]
                                  if f not in ("ENABLE_BATCHED_XGB_TRAINING",
                                               "ENABLE_UPDATED_INSIGHTS_PRIVACY_POLICY")]
    assert m.compile_media_insights_dcr_serialized(json.dumps(document)) == plain


PACKAGE = ("vx_media_dcr.tar.gz", "vx_media_dcr")
CONFIG = ("lm_dcr_config.json", "lm_dcr_config.json")


@pytest.mark.parametrize("version", range(3))
def test_old_activation_mounts(pb, version):
    both = {"enableLookalike": True, "enableRetargeting": True}
    if version == 2:
        both["enableAdvertiserAudienceDownload"] = True
    by_id = elements(compile_created(pb, version, creation(version, **both)))
    assert mounts(pb, by_id["compute_available_audiences"]) == [
        ("run.py", "compute_available_audiences_script.py"), ("overlap_basic", "overlap_basic"),
        ("score_users", "score_users"), PACKAGE, CONFIG]
    assert mounts(pb, by_id["get_audience_user_list"]) == [
        ("run.py", "get_audience_user_list_script.py"),
        ("activated_audiences.json", "activated_audiences.json"),
        ("requested_audience.json", "requested_audience.json"), PACKAGE, CONFIG,
        ("persist_lookalike_audience_users", "persist_lookalike_audience_users"),
        ("overlap_basic", "overlap_basic")]
    assert mounts(pb, by_id["score_users"]) == [("run.py", "score_users_script.py"),
                                                ("prepare_training_data",
                                                 "prepare_training_data"), PACKAGE, CONFIG]
    if version == 2:
        assert mounts(pb, by_id["get_audience_user_list_for_advertiser"]) == [
            ("run.py", "get_audience_user_list_for_advertiser_script.py"),
            ("get_audiences_for_advertiser", "get_audiences_for_advertiser"),
            ("requested_audience.json", "requested_audience.json"), PACKAGE, CONFIG,
            ("persist_lookalike_audience_users", "persist_lookalike_audience_users"),
            ("overlap_basic", "overlap_basic")]

    quality = elements(compile_created(pb, version, creation(version, enableLookalike=True,
                                                             modelEvaluation=MODEL_EVALUATION)))
    assert mounts(pb, quality["retrieve_model_quality_report"]) == [
        ("run.py", "retrieve_model_quality_report_script.py"),
        ("score_users", "score_users"), PACKAGE, CONFIG]


# Containers that ask for extra memory in the SQLite versions (v0 to v3).
DATA_HEAVY = INGESTION_CONTAINERS + ["compute_relevant_users", "overlap_basic", "compute_overlap_statistics",
                                     "prepare_training_data", "compute_insights"]
LIGHT = ["score_users", "persist_lookalike_audience_users", "get_audiences_for_advertiser",
         "get_audiences_for_publisher", "compute_available_audiences", "get_audience_user_list",
         "retrieve_model_quality_report"]


@pytest.mark.parametrize("version", range(5))
def test_container_memory_settings(pb, version):
    by_id = elements(compile_created(pb, version, creation(version, enableLookalike=True, enableInsights=True,
                                                           modelEvaluation=MODEL_EVALUATION)))
    for node in DATA_HEAVY + LIGHT:
        img = image(pb, by_id[node])
        if version <= 3 and node in DATA_HEAVY:
            assert img.minimum_container_memory_size == 2147483648, node
            assert img.extra_chunk_cache_size_to_available_memory_ratio == 1.0, node
        else:
            assert not img.HasField("minimum_container_memory_size"), node
            assert not img.HasField("extra_chunk_cache_size_to_available_memory_ratio"), node


@pytest.mark.parametrize("version", range(5))
def test_validation_generation(pb, version):
    by_id = elements(compile_created(pb, version, creation(version)))
    ingest = image(pb, by_id["ingest_audiences"])
    assert [(mp.path,
             mp.dependency) for mp in ingest.mount_points][1] == ("audiences", "audiences_validation")
    assert list(branch(by_id["ingest_audiences"]).dependencies)[-1] == "audiences_validation_check"
    validation = " ".join(image(pb, by_id["audiences_validation"]).command)
    # From v4 on the validated audiences are written as Parquet for the Spark engine.
    assert ("parquet" in validation) == (version >= 4)


@pytest.mark.parametrize("version,keys", [
    (0, ["modelEvaluation", "enableDebugMode", "enableRetargeting", "enableInsights", "enableLookalike"]),
    (1, ["modelEvaluation", "enableDebugMode", "enableRetargeting", "enableInsights", "enableLookalike",
         "hideAbsoluteValuesFromInsights"]),
    (2, ["modelEvaluation", "enableDebugMode", "enableRetargeting", "enableInsights", "enableLookalike",
         "hideAbsoluteValuesFromInsights"]),
    (3, ["modelEvaluation", "enableDebugMode", "enableRetargeting", "enableInsights", "enableLookalike",
         "hideAbsoluteValuesFromInsights", "enableExclusionTargeting"]),
    (4, ["modelEvaluation", "enableDebugMode", "enableRetargeting", "enableInsights", "enableLookalike",
         "hideAbsoluteValuesFromInsights", "enableExclusionTargeting"]),
])
def test_script_configuration_keys(pb, version, keys):
    switches = {"enableRetargeting": True, "modelEvaluation": MODEL_EVALUATION}
    if version >= 1:
        switches["hideAbsoluteValuesFromInsights"] = True
    room = compile_created(pb, version, creation(version, **switches))
    content = json.loads(static_content(pb, elements(room)["lm_dcr_config.json"]))
    assert list(content) == keys
    assert content["modelEvaluation"] == MODEL_EVALUATION and content["enableRetargeting"] is True
    assert content.get("hideAbsoluteValuesFromInsights", True) is True
    assert content["enableLookalike"] is False


@pytest.mark.parametrize("version", range(5))
def test_debug_companions(pb, version):
    room = compile_created(pb, version, creation(version, enableDebugMode=True, enableLookalike=True,
                                                 enableRetargeting=True, modelEvaluation=MODEL_EVALUATION))
    containers = INGESTION_CONTAINERS + ["compute_relevant_users", "overlap_basic",
                                         "compute_overlap_statistics",
                                         "prepare_training_data", "score_users"]
    if version >= 3:
        containers.append("score_users_for_model_evaluation")
    containers += ["persist_lookalike_audience_users", "get_audiences_for_advertiser",
                   "get_audiences_for_publisher", "compute_available_audiences", "get_audience_user_list",
                   "retrieve_model_quality_report"]
    got = ids(room)
    start = got.index("retrieve_model_quality_report") + 1
    assert got[start:got.index("authentication_method")] == companions(containers)
    assert image(pb, elements(room)["overlap_basic"]).enable_logs_on_success


# ---- grants -------------------------------------------------------------------

FOUR = ("advertiser", "publisher", "observer", "agency")


def four_role_room():
    return batch((ROOM, FOUR), (DATASETS, FOUR), (STATUS, ("advertiser", "publisher", "agency")),
                 (E("compute_overlap_statistics"), FOUR), (R("compute_overlap_statistics"), FOUR),
                 (U("audiences"), ("advertiser",)), (E("audiences_validation_report"), ("advertiser",)),
                 (R("audiences_validation_report"), ("advertiser",)),
                 (U("matching"), ("publisher",)), (U("segments"), ("publisher",)),
                 (U("demographics"), ("publisher",)), (U("embeddings"), ("publisher",)),
                 (E("ingest_audiences_report"), ("advertiser", "agency")),
                 (R("ingest_audiences_report"), ("advertiser", "agency")),
                 (AUDIT, FOUR), (DEV, ("publisher",)))


FOUR_INSIGHTS = batch((E("compute_insights"), FOUR), (R("compute_insights"), FOUR))
FOUR_AUDIENCES = batch(
    (E("get_audiences_for_publisher"), ("publisher",)), (R("get_audiences_for_publisher"), ("publisher",)),
    (U("activated_audiences.json"), ("advertiser", "agency")), (E("compute_available_audiences"), FOUR),
    (R("compute_available_audiences"), ("advertiser", "agency")),
    (E("get_audiences_for_advertiser"), ("advertiser", "agency")),
    (R("get_audiences_for_advertiser"), ("advertiser", "agency")),
    (E("get_audience_user_list"), ("publisher",)), (R("get_audience_user_list"), ("publisher",)))
FOUR_QUALITY = batch((E("retrieve_model_quality_report"), FOUR), (R("retrieve_model_quality_report"), FOUR))
V2_QUALITY = batch((E("retrieve_model_quality_report"), ALL), (R("retrieve_model_quality_report"), FOUR))
EVERYTHING = {"enableInsights": True, "enableLookalike": True, "modelEvaluation": MODEL_EVALUATION}


def no_data_partner(lists):
    return {**lists, "data_partner": None}


@pytest.mark.parametrize("version", (0, 1))
def test_four_role_grants(pb, version):
    assert role_lists(compile_created(pb, version, creation(version))) == no_data_partner(four_role_room())
    assert role_lists(compile_created(pb, version, creation(version, **EVERYTHING))) == \
        no_data_partner(join(four_role_room(), FOUR_INSIGHTS, FOUR_AUDIENCES, FOUR_QUALITY))


@pytest.mark.parametrize("version", (2, 3, 4))
def test_five_role_grants(pb, version):
    base = join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"))
    assert role_lists(compile_created(pb, version, creation(version))) == no_data_partner(base)
    quality = V2_QUALITY if version == 2 else MODEL_QUALITY_GRANTS
    assert role_lists(compile_created(pb, version, creation(version, **EVERYTHING))) == \
        no_data_partner(join(base, INSIGHT_GRANTS, AUDIENCE_GRANTS, quality))
    download = compile_created(pb, version, creation(version, enableRetargeting=True, enableDataPartner=True,
                                                     enableAdvertiserAudienceDownload=True))
    assert role_lists(download) == join(room_batch(), dev_batch(True), audiences_owner_batch("data_partner"),
                                        AUDIENCE_GRANTS, DOWNLOAD_GRANTS)


@pytest.mark.parametrize("version", range(5))
def test_debug_grants_come_first_for_every_role(pb, version):
    room = compile_created(pb, version, creation(version, enableDebugMode=True))
    containers = INGESTION_CONTAINERS + ["compute_relevant_users", "overlap_basic",
                                         "compute_overlap_statistics"]
    debug = [p for name in containers
             for p in (E(name + "_log"), R(name + "_log"), E(name + "_timer_report"),
                       R(name + "_timer_report"))]
    for role, permissions in role_lists(room).items():
        if permissions:
            assert permissions[:len(debug)] == debug, role


# ---- members ------------------------------------------------------------------

def test_member_checks(pb):
    for version in range(5):
        with pytest.raises(OSError, match="User adv@x.com cannot have multiple roles"):
            compile_created(pb, version, creation(version, publisherEmails=["pub@x.com", "adv@x.com"]))
        with pytest.raises(OSError, match=r"is not listed in the advertiser list \[\]"):
            compile_created(pb, version, creation(version, advertiserEmails=[]))
    for version in (2, 3, 4):
        with pytest.raises(OSError, match="Data partner emails not provided"):
            compile_created(pb, version, creation(version, enableDataPartner=True, dataPartnerEmails=None))


def test_v0_and_v1_rooms_have_no_data_partners(pb):
    for version in (0, 1):
        document = create(version, creation(version))
        document["v0"]["features"].append("ENABLE_DATA_PARTNER")
        room = compile_document(pb, document)
        assert not [i for i in ids(room) if i.startswith("permission_data_partner_")]


# ---- upgrade ------------------------------------------------------------------

@pytest.mark.parametrize("version", range(5))
def test_every_version_upgrades_to_v5_and_compiles(pb, version):
    switches = {"enableLookalike": True, "enableRetargeting": True, "modelEvaluation": MODEL_EVALUATION}
    document = create(version, creation(version, **switches))
    upgraded = json.loads(m.upgrade_media_insights_dcr_to_latest(json.dumps(document)))
    assert list(upgraded["v0"]["compute"]) == ["v5"]
    assert upgraded["v0"]["features"] == document["v0"]["features"]
    old = document["v0"]["compute"][f"v{version}"]
    new = upgraded["v0"]["compute"]["v5"]
    assert {k: v for k, v in new.items() if k in old} == old
    room = compile_document(pb, upgraded)
    assert "retrieve_model_quality_report" in ids(room)
    # The room now ships the v5 package.
    v5_package = static_content(pb, elements(compile_document(pb, create(5, creation(3))))["vx_media_dcr"])
    assert static_content(pb, elements(room)["vx_media_dcr"]) == v5_package


def test_each_version_ships_its_package_and_scripts(pb):
    switches = {"enableLookalike": True, "enableInsights": True}
    rooms = {v: elements(compile_created(pb, v, creation(v, **switches))) for v in range(5)}
    rooms[5] = elements(compile_document(pb, create(5, creation(3, **switches))))

    def content(version, node):
        return static_content(pb, rooms[version][node])

    packages = [content(v, "vx_media_dcr") for v in range(6)]
    # v0 to v2 share the SQLite package, v3 has its own, v4 ships v5's.
    assert packages[0] == packages[1] == packages[2]
    assert len({packages[0], packages[3], packages[5]}) == 3 and packages[4] == packages[5]
    for package in packages:
        assert package[:2] == b"\x1f\x8b"
    # The SQLite versions share their ingestion; v3 scores with its own script.
    assert content(0, "ingest_matching_script") == content(3, "ingest_matching_script") != \
        content(4, "ingest_matching_script")
    assert content(2, "score_users_script.py") != content(3, "score_users_script.py")
    for node in ("overlap_basic_script.py", "score_users_script.py",
                 "persist_lookalike_audience_users_script.py"):
        assert content(4, node) == content(5, node)
        assert content(2, node) != content(5, node)
    # v4's insights require the run's result hash, v5's do not; v0 to v2
    # describe their training data in a key order of their own.
    assert content(4, "compute_insights_script.py") != content(5, "compute_insights_script.py")
    assert content(0, "prepare_training_data_script.py") == \
        content(2, "prepare_training_data_script.py") != content(3, "prepare_training_data_script.py")
