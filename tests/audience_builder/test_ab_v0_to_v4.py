"""Audience builder v0 to v4. Created from the v6 form (v0 and v1 without
`enableDropInvalidRows`), each generation announcing fewer features. v2 to v4
compile with the v6 graph: v3 and v4 over validation generation v9, v2 over
v8 (an environment per dataset, whose reports the publisher reads); v2 and v3
grant the data partner the audiences' ingestion report as well. Stored null
rate limits of v3 and v4 read as the defaults."""

import json

import pytest

import _tzr_py as m
from ab_v6_documents import (compile_created, compile_document, create, elements, form, grants, ids,
                             needs_front, quality_member, static_content)
from ab_graph import check_role_lists, for_role
from test_v6_grants import CASES, both, expected_blocks

pytestmark = needs_front

CREATE = "Failed to create Audience Builder DCR: "
OLD = ("v3", "v4")
BASE_FEATURES = ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_TIMER_REPORT",
                 "ENABLE_EXCLUDE_SEED_AUDIENCE", "ENABLE_DROP_INVALID_ROWS",
                 "ENABLE_PUBLISHER_DATASET_VALIDATION", "FIXED_VALIDATION_DROP_DUPLICATES_BUG"]
ALL_ON = dict(enableDebugMode=True, enableInsights=True, enableLookalikeAudiences=True,
              enableRemarketing=True, enableDataPartner=True, enableRuleBasedAudiences=True,
              enableAdvertiserAudienceDownload=True,
              modelEvaluation={"preScopeMerge": ["JACCARD"], "postScopeMerge": ["ROC_CURVE"]})


def create_error(text):
    with pytest.raises(OSError) as info:
        m.create_ab_media_dcr_serialized(text)
    message = str(info.value)
    assert message.startswith(CREATE)
    return message[len(CREATE):]


# What each version's form leaves out of v6's base features and optional flags.
LEFT_OUT = {
    "v0": ({"ENABLE_DROP_INVALID_ROWS", "ENABLE_PUBLISHER_DATASET_VALIDATION",
            "FIXED_VALIDATION_DROP_DUPLICATES_BUG"}, {"DROP_INVALID_ROWS"}),
    "v2": ({"FIXED_VALIDATION_DROP_DUPLICATES_BUG"}, set()),
    "v3": (set(), set()),
    "v4": (set(), set()),
}
LEFT_OUT["v1"] = LEFT_OUT["v0"]


@pytest.mark.parametrize("version", sorted(LEFT_OUT))
def test_creation(version):
    features, flags = LEFT_OUT[version]
    record = form()
    room = create(record, version)["v0"]
    assert room["features"] == [f for f in BASE_FEATURES if f not in features]
    assert list(room["compute"]) == [version]
    six = create(form(), "v6")["v0"]
    assert six["features"] == BASE_FEATURES + ["FIXED_VALIDATION_DROP_DUPLICATES_BUG_PANDAS"]
    assert room["consumes"]["required"] == six["consumes"]["required"]
    assert room["consumes"]["optional"] == [
        flag for flag in six["consumes"]["optional"] if flag["name"] not in flags]
    assert room["compute"][version] == six["compute"]["v6"]


def test_v0_and_v1_forms_have_no_drop_switch():
    # The key is unknown to them, so skipped; in their array form only
    # modelEvaluation may be left out.
    for version in ("v0", "v1"):
        with_key = create(form(enableDropInvalidRows=False), version)["v0"]["features"]
        assert "ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET" in with_key
        values = list(form().values())
        assert create_error(json.dumps({version: values[:16]})).startswith(
            f"invalid length 17, expected struct CreateAbMedia{version.upper()} with 26 elements")
    # Switches in the order of the feature list; drop-invalid-rows may be switched off.
    features = create(form(**ALL_ON, enableDropInvalidRows=False,
                           enableRateLimitingOnPublishDataset=False), version)["v0"]["features"]
    assert features == [f for f in [
                        "ENABLE_LOOKALIKE_AUDIENCES", "ENABLE_INSIGHTS", "ENABLE_REMARKETING",
                        "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_DEBUG_MODE",
                        "ENABLE_DATA_PARTNER", "ENABLE_TIMER_REPORT", "ENABLE_EXCLUDE_SEED_AUDIENCE",
                        "ENABLE_ADVERTISER_AUDIENCE_DOWNLOAD", "ENABLE_RULE_BASED_AUDIENCES",
                        "ENABLE_PUBLISHER_DATASET_VALIDATION", "FIXED_VALIDATION_DROP_DUPLICATES_BUG"]
                        if f not in LEFT_OUT[version][0]]


@pytest.mark.parametrize("version", ("v2",) + OLD)
def test_creation_errors(version):
    name = "CreateAbMedia" + version.upper()
    assert create_error(json.dumps({version: form(enableDropInvalidRows=None) | {
        "enableDropInvalidRows": None}})).startswith("invalid type: null, expected a boolean")
    values = list(form().values())
    # The array form may end before enableDropInvalidRows and modelEvaluation,
    # which take their defaults; the rate-limit switch after them is then missing.
    for count, missing in ((15, 15), (16, 18)):
        short = json.dumps({version: values[:count]})
        assert create_error(short).startswith(
            f"invalid length {missing}, expected struct {name} with 27 elements"), count
    assert create_error(json.dumps({version: "x"})).startswith(
        f'invalid type: string "x", expected struct {name}')


@pytest.mark.parametrize("switches", [{}, ALL_ON])
def test_v4_against_v6_and_v3(pb, switches):
    six = compile_created(pb, form(**switches), "v6")
    four = compile_created(pb, form(**switches), "v4")
    three = compile_created(pb, form(**switches), "v3")
    assert ids(four) == ids(six) == ids(three)
    # Against v6: the validation generation, the script package and some run
    # scripts, nothing else.
    different = [a.id for a, b in zip(four.initial_configuration.elements,
                                      six.initial_configuration.elements) if a != b]
    assert different[:1] == ["vx_media_dcr"]
    assert "__validation_python_env_env_requirements" in different
    assert all(i.endswith(("_script.py", "_script")) for i in different
               if i not in ("vx_media_dcr", "__validation_python_env_env_requirements")), different
    requirements = elements(four)["__validation_python_env_env_requirements"]
    assert static_content(pb, requirements) == b"vx_validation==0.1.2\n"
    # v3 differs from v4 only in the data partner's grants.
    different = [a.id for a, b in zip(three.initial_configuration.elements,
                                      four.initial_configuration.elements) if a != b]
    assert different == (["permission_data_partner_dp@x.com"] if switches else [])


def old_blocks(version, flags):
    """The v6 grants; v2 and v3 add the data partner's run and read of the
    audiences' ingestion report (a node no such room holds); v2 grants the
    publisher the reports of its datasets' own validation environments in
    place of the shared one's report."""
    rows = expected_blocks(**flags)
    if version in ("v2", "v3") and flags.get("data_partner"):
        at = rows.index(both("audiences_validation_report", "D")[0])
        rows[at:at] = both("ingest_audiences_report", "D")
    if version == "v2":
        shared = both("__validation_python_env_env_report", "APOGD")
        at = rows.index(shared[0])
        del rows[at:at + 2]
        for dataset in ("matching", "segments", "demographics"):
            at = rows.index(both(dataset + "_validation_report", "P")[1]) + 1
            rows[at:at] = both(dataset + "_validation_env_report", "P")
    return rows


@pytest.mark.parametrize("version", ("v2",) + OLD)
@pytest.mark.parametrize("flags,switches", CASES)
def test_role_lists(pb, version, flags, switches):
    room = compile_created(pb, form(**switches), version)
    rows = old_blocks(version, flags)
    by_id = check_role_lists(room, rows, flags)
    (quality,) = quality_member(room)
    assert grants(by_id[quality]) == for_role(rows, "M")
    assert "ingest_audiences_report" not in by_id


@pytest.mark.parametrize("version", ("v2",) + OLD)
def test_participant_checks(pb, version):
    cases = [
        (form(mainAdvertiserEmail="x@x.com", mainPublisherEmail="y@x.com"),
         'User x@x.com is set as the main advertiser, however is not listed in the advertiser list'
         ' ["adv@x.com"]'),
        (form(publisherEmails=[]),
         "User pub@x.com is set as the main publisher, however is not listed in the publisher list []"),
        (form(agencyEmails=["obs@x.com"]), "User obs@x.com cannot have multiple roles"),
        (form(enableDataPartner=True, dataPartnerEmails=None), "Data partner emails not provided"),
    ]
    for record, message in cases:
        with pytest.raises(OSError) as error:
            compile_created(pb, record, version)
        assert str(error.value).endswith(message)


def stored(version, **limits):
    document = create(form(enableRateLimitingOnPublishDataset=True), "v6")
    record = document["v0"]["compute"].pop("v6")
    record.update(limits)
    document["v0"]["compute"][version] = record
    return document


def test_null_rate_limits(pb):
    # v3 and v4 records read a stored null limit as its default; the others
    # hold the record unreadable.
    for version in OLD:
        document = stored(version, rateLimitPublishDataWindowSeconds=None,
                          rateLimitPublishDataNumPerWindow=None)
        upgraded = json.loads(m.upgrade_ab_media_dcr_to_latest(json.dumps(document)))["v0"]["compute"]["v6"]
        assert (upgraded["rateLimitPublishDataWindowSeconds"],
                upgraded["rateLimitPublishDataNumPerWindow"]) == (604800, 10)
        leaf = elements(compile_document(pb, document))["audiences"].ComputeNode
        window = leaf.rate_limiting.Window
        assert (window.time_window_seconds, window.num_max_executions) == (604800, 10)
    for version in ("v0", "v1", "v2", "v5", "v6"):
        document = stored(version, rateLimitPublishDataWindowSeconds=None)
        with pytest.raises(OSError, match="Unknown media insights computation definition"):
            compile_document(pb, document)
        with pytest.raises(OSError, match="Cannot convert an unknown compute payload"):
            m.upgrade_ab_media_dcr_to_latest(json.dumps(document))


@pytest.mark.parametrize("switches", [{}, ALL_ON])
def test_v2_against_v4(pb, switches):
    four = compile_created(pb, form(**switches), "v4")
    two = compile_created(pb, form(**switches), "v2")
    # Every dataset's validation brings an environment of its own; the rest
    # of the room, the computations and their run scripts included, is v4's.
    def rest(room):
        return {i: e for i, e in elements(room).items()
                if "validation" not in i and not i.startswith("permission_")}
    assert rest(two) == rest(four)
    assert list(rest(two)) == list(rest(four))
    for dataset in ("audiences", "matching", "segments", "demographics"):
        assert dataset + "_validation_env_report" in elements(two)
        assert dataset + "_validation_env_report" not in elements(four)
    requirements = elements(two)["audiences_validation_env_requirements"]
    assert static_content(pb, requirements) == b"vx_validation==0.1.1-rc2\n"


def test_every_version_compiles_once_upgraded(pb):
    for version in ("v0", "v1", "v2", "v3", "v4", "v5", "v6"):
        record = form(**ALL_ON)
        document = m.create_ab_media_dcr_serialized(json.dumps({version: record}))
        upgraded = m.upgrade_ab_media_dcr_to_latest(document)
        assert list(json.loads(upgraded)["v0"]["compute"]) == ["v6"]
        room = compile_document(pb, json.loads(upgraded))
        assert "retrieve_model_quality_report" in elements(room), version
