"""Media insights v5: what each role of a compiled room is granted, batch by batch."""

import pytest

from v5_documents import compile_created, creation, elements, grants, ids

ROLES = {"advertiser": "permission_advertiser_adv@x.com", "publisher": "permission_publisher_pub@x.com",
         "observer": "permission_observer_obs@x.com", "agency": "permission_agency_agy@x.com",
         "data_partner": "permission_data_partner_dp@x.com"}
ALL = ("advertiser", "publisher", "observer", "agency", "data_partner")


def E(node):
    return ("ExecuteComputePermission", node)


def R(node):
    return ("RetrieveComputeResultPermission", node)


def U(leaf):
    return ("LeafCrudPermission", leaf)


ROOM = ("RetrieveDataRoomPermission",)
AUDIT = ("RetrieveAuditLogPermission",)
STATUS = ("UpdateDataRoomStatusPermission",)
DATASETS = ("RetrievePublishedDatasetsPermission",)
DEV = ("ExecuteDevelopmentComputePermission",)


def batch(*entries):
    """Grants as (permission, roles) pairs, filed into one list per role."""
    lists = {role: [] for role in (*ALL, "model_quality")}
    for permission, roles in entries:
        for role in roles:
            lists[role].append(permission)
    return lists


def join(*batches):
    return {role: [p for b in batches for p in b[role]] for role in (*ALL, "model_quality")}


def room_batch():
    return batch((ROOM, ALL), (STATUS, ("advertiser", "publisher", "agency")), (DATASETS, ALL),
                 (E("compute_overlap_statistics"), ALL), (R("compute_overlap_statistics"), ALL),
                 (U("matching"), ("publisher",)), (U("segments"), ("publisher",)),
                 (U("demographics"), ("publisher",)), (U("embeddings"), ("publisher",)), (AUDIT, ALL))


def dev_batch(download):
    return batch((DEV, ("advertiser", "publisher", "agency") if download else ("publisher",)))


def audiences_owner_batch(owner):
    return batch(*[(p, (owner,)) for p in (E("ingest_audiences_report"), R("ingest_audiences_report"),
                                           E("audiences_validation_report"), R("audiences_validation_report"),
                                           U("audiences"))])


INSIGHTS = batch((E("compute_insights"), ALL),
                 (R("compute_insights"), ("advertiser", "publisher", "observer", "agency")))
AUDIENCES = batch(
    (E("get_audiences_for_publisher"), ("publisher",)), (R("get_audiences_for_publisher"), ("publisher",)),
    (E("get_audience_user_list"), ("publisher",)), (R("get_audience_user_list"), ("publisher",)),
    (E("compute_available_audiences"), ALL), (R("compute_available_audiences"), ("advertiser", "agency")),
    (E("get_audiences_for_advertiser"), ALL),
    (R("get_audiences_for_advertiser"), ("advertiser", "observer", "agency")),
    (U("activated_audiences.json"), ("advertiser", "agency")))
DOWNLOAD = batch((E("get_audience_user_list_for_advertiser"), ("advertiser", "agency")),
                 (R("get_audience_user_list_for_advertiser"), ("advertiser", "agency")))
MODEL_QUALITY = batch((E("retrieve_model_quality_report"), ("model_quality",)),
                      (R("retrieve_model_quality_report"), ("model_quality",)),
                      (ROOM, ("model_quality",)), (DATASETS, ("model_quality",)))
MODEL_EVALUATION = {"preScopeMerge": [], "postScopeMerge": ["ROC_CURVE"]}


def role_lists(room):
    by_id = elements(room)
    lists = {role: grants(by_id[element_id]) if element_id in by_id else None for role,
             element_id in ROLES.items()}
    quality = [i for i in ids(room) if i.startswith("permission_quillmoor_")]
    lists["model_quality"] = grants(by_id[quality[0]]) if quality else []
    return lists


def without_data_partner(lists):
    return {**lists, "data_partner": None}




CASES = [
    ({}, join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"))),
    ({"enableInsights": True},
     join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"), INSIGHTS)),
    ({"enableRetargeting": True},
     join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"), AUDIENCES)),
    ({"enableAdvertiserAudienceDownload": True},
     join(room_batch(), dev_batch(True), audiences_owner_batch("advertiser"))),
    ({"enableExclusionTargeting": True, "enableAdvertiserAudienceDownload": True},
     join(room_batch(), dev_batch(True), audiences_owner_batch("advertiser"), AUDIENCES, DOWNLOAD)),
    ({"modelEvaluation": MODEL_EVALUATION},
     join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"))),
    ({"modelEvaluation": MODEL_EVALUATION, "enableLookalike": True},
     join(room_batch(), dev_batch(False), audiences_owner_batch("advertiser"), AUDIENCES, MODEL_QUALITY)),
]


@pytest.mark.parametrize("switches,expected", CASES)
def test_grants_by_feature(pb, switches, expected):
    assert role_lists(compile_created(pb, creation(**switches))) == without_data_partner(expected)


def test_data_partner_takes_over_the_audiences(pb):
    room = compile_created(pb, creation(enableDataPartner=True, enableInsights=True))
    expected = join(room_batch(), dev_batch(False), audiences_owner_batch("data_partner"), INSIGHTS)
    lists = role_lists(room)
    assert lists == expected
    assert U("audiences") not in lists["advertiser"]
    assert R("compute_insights") not in lists["data_partner"]


def test_empty_feature_lists_spelled_out(pb):
    lists = role_lists(compile_created(pb, creation()))
    assert lists["advertiser"] == [ROOM, STATUS, DATASETS, E("compute_overlap_statistics"),
                                   R("compute_overlap_statistics"), AUDIT, E("ingest_audiences_report"),
                                   R("ingest_audiences_report"), E("audiences_validation_report"),
                                   R("audiences_validation_report"), U("audiences")]
    assert lists["publisher"] == [ROOM, STATUS, DATASETS, E("compute_overlap_statistics"),
                                  R("compute_overlap_statistics"), U("matching"), U("segments"),
                                  U("demographics"), U("embeddings"), AUDIT, DEV]
    assert lists["observer"] == [ROOM, DATASETS, E("compute_overlap_statistics"),
                                 R("compute_overlap_statistics"), AUDIT]
    assert lists["model_quality"] == []


def test_debug_companion_grants_come_first(pb):
    room = compile_created(pb, creation(enableDebugMode=True, enableDataPartner=True))
    containers = ["ingest_demographics", "ingest_segments", "ingest_embeddings", "ingest_audiences",
                  "ingest_matching", "compute_relevant_users", "overlap_basic", "compute_overlap_statistics"]
    debug = batch(*[(p, ALL) for name in containers
                    for p in (E(name + "_log"), R(name + "_log"), E(name + "_timer_report"),
                              R(name + "_timer_report"))])
    expected = join(debug, room_batch(), dev_batch(False), audiences_owner_batch("data_partner"))
    assert role_lists(room) == expected


def test_model_quality_member(pb):
    room = compile_created(pb, creation(enableLookalike=True, modelEvaluation=MODEL_EVALUATION))
    quality = [e for e in room.initial_configuration.elements if e.id.startswith("permission_quillmoor_")]
    assert len(quality) == 1
    assert ids(room)[-1] == quality[0].id
    assert quality[0].id == "permission_quillmoor_" + quality[0].UserPermission.email
    assert "@" in quality[0].UserPermission.email
    assert quality[0].UserPermission.authentication_method_id == "authentication_method"
