"""Audience builder v6: each role's permissions, block by block, as the room
grants them under its features."""

import pytest

from ab_graph import ROLES, check_role_lists, for_role
from ab_v6_documents import compile_created, elements, form, grants, needs_front, quality_member

pytestmark = needs_front

MODEL_EVALUATION = {"preScopeMerge": [], "postScopeMerge": ["ROC_CURVE"]}


def run(node):
    return ("ExecuteComputePermission", node)


def read(node):
    return ("RetrieveComputeResultPermission", node)


def edit(leaf):
    return ("LeafCrudPermission", leaf)


ROOM = ("RetrieveDataRoomPermission",)
STATUS = ("UpdateDataRoomStatusPermission",)
PUBLISHED = ("RetrievePublishedDatasetsPermission",)
AUDIT = ("RetrieveAuditLogPermission",)
DEV = ("ExecuteDevelopmentComputePermission",)


def block(*rows):
    """Rows of (permission, roles text): the roles each row is granted to."""
    return list(rows)


def both(node, roles):
    return [(run(node), roles), (read(node), roles)]


BLOCK1 = both("vx_media_dcr_python_env_report", "APOGDM")
BLOCK4 = [(ROOM, "APOGD"), (STATUS, "APG"), (PUBLISHED, "APOGD"),
          *both("compute_overlap_statistics", "APOGD"),
          (edit("matching"), "P"), *both("matching_validation_report", "P"),
          (edit("segments"), "P"), *both("segments_validation_report", "P"),
          (edit("demographics"), "P"), *both("demographics_validation_report", "P"),
          (edit("embeddings"), "P"), (AUDIT, "APOGD"), *both("__validation_python_env_env_report", "APOGD")]


def block5(download):
    return [(DEV, "APG" if download else "P")]


def block6(data_partner):
    owner = "D" if data_partner else "A"
    return [*both("audiences_validation_report", owner), (edit("audiences"), owner)]


BLOCK7 = [(run("compute_insights"), "APOGD"), (read("compute_insights"), "APOG")]
BLOCK8 = [*both("run_create_audience_user_list_lal", "AG"),
          *both("estimate_audience_size_for_publisher_lal", "P"),
          *both("estimate_audience_size_for_advertiser_lal", "AOG"),
          *both("get_audience_user_list_for_publisher_lal", "P"),
          *both("get_lookalike_audience_statistics_id", "APG")]
BLOCK9 = both("get_audience_user_list_for_advertiser_lal", "AG")
BLOCK10 = [*both("get_audiences_for_publisher", "P"), *both("get_audience_user_list_for_publisher", "P"),
           *both("estimate_audience_size_for_publisher", "P"),
           (run("get_audiences_for_advertiser"), "AOGD"), (read("get_audiences_for_advertiser"), "AOG"),
           (edit("audiences.json"), "AG"), *both("run_create_audience_user_list", "AG"),
           *both("estimate_audience_size_for_advertiser", "AOG"), *both("get_data_attributes", "AG")]
BLOCK11 = both("get_audience_user_list_for_advertiser", "AG")


def block12(debug):
    roles = "APOGDM" if debug else "M"
    return [*both("retrieve_model_quality_report", roles), (ROOM, roles), (PUBLISHED, roles)]


def block2(containers):
    return [row for name in containers for node in (name + "_log", name + "_timer_report")
            for row in both(node, "APOGD")]


BLOCK3 = [row for dataset in ("audiences", "matching", "segments", "demographics")
          for node in (dataset + "_validation", dataset + "_validation_log") for row in both(node, "APOGD")]


def expected_blocks(lookalike=False, insights=False, remarketing=False, rule_based=False, download=False,
                    data_partner=False, model_evaluation=False, debug=False, containers=()):
    rows = list(BLOCK1)
    if debug:
        rows += block2(containers) + BLOCK3
    rows += BLOCK4 + block5(download) + block6(data_partner)
    return rows + feature_blocks(lookalike, insights, remarketing, rule_based, download, model_evaluation,
                                 debug)


def feature_blocks(lookalike, insights, remarketing, rule_based, download, model_evaluation, debug):
    """The blocks the features add after the room's own, in every version."""
    rows = []
    if insights:
        rows += BLOCK7
    if lookalike:
        rows += BLOCK8 + (BLOCK9 if download else [])
    if remarketing or lookalike or rule_based:
        rows += BLOCK10 + (BLOCK11 if download else [])
    if model_evaluation and lookalike:
        rows += block12(debug)
    return rows


CASES = [
    (dict(), {}),
    (dict(insights=True), {"enableInsights": True}),
    (dict(lookalike=True), {"enableLookalikeAudiences": True}),
    (dict(remarketing=True, download=True),
     {"enableRemarketing": True, "enableAdvertiserAudienceDownload": True}),
    (dict(lookalike=True, download=True),
     {"enableLookalikeAudiences": True, "enableAdvertiserAudienceDownload": True}),
    (dict(rule_based=True, data_partner=True), {"enableRuleBasedAudiences": True, "enableDataPartner": True}),
    (dict(download=True), {"enableAdvertiserAudienceDownload": True}),
    (dict(model_evaluation=True), {"modelEvaluation": MODEL_EVALUATION}),
    (dict(lookalike=True, model_evaluation=True),
     {"enableLookalikeAudiences": True, "modelEvaluation": MODEL_EVALUATION}),
    (dict(lookalike=True, insights=True, remarketing=True, rule_based=True, download=True, data_partner=True,
          model_evaluation=True),
     {"enableLookalikeAudiences": True, "enableInsights": True, "enableRemarketing": True,
      "enableRuleBasedAudiences": True, "enableAdvertiserAudienceDownload": True, "enableDataPartner": True,
      "modelEvaluation": MODEL_EVALUATION}),
]


@pytest.mark.parametrize("version", ["v6", "v5"])
@pytest.mark.parametrize("flags,switches", CASES)
def test_role_lists(pb, version, flags, switches):
    room = compile_created(pb, form(**switches), version)
    rows = expected_blocks(**flags)
    by_id = check_role_lists(room, rows, flags)
    (quality,) = quality_member(room)
    assert grants(by_id[quality]) == for_role(rows, "M")


def test_debug_blocks_cover_every_container(pb):
    room = compile_created(pb, form(enableDebugMode=True, enableLookalikeAudiences=True,
                                    modelEvaluation=MODEL_EVALUATION))
    by_id = elements(room)
    containers = [i[:-len("_timer_report")] for i in by_id if i.endswith("_timer_report")]
    assert containers[:5] == ["ingest_embeddings", "compute_relevant_users", "compute_overlap",
                              "compute_overlap_statistics", "get_data_attributes"]
    rows = expected_blocks(lookalike=True, model_evaluation=True, debug=True, containers=containers)
    for role in "APOG":
        assert grants(by_id[ROLES[role]]) == for_role(rows, role), role
    # Block 1, then 4 entries per container and 16 for the validations.
    publisher = grants(by_id[ROLES["P"]])
    assert publisher[2 + 4 * len(containers) + 16] == ROOM
    # With debug mode, the advertiser holds the room permission twice (blocks 4 and 12).
    assert grants(by_id[ROLES["A"]]).count(ROOM) == 2
    (quality,) = quality_member(room)
    assert grants(by_id[quality]) == for_role(rows, "M")
