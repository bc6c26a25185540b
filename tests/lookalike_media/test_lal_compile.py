"""Lookalike compute v1 and v3 rooms: the element list, the nodes, the role
permissions and the member checks of the compiled DataRoom."""

import importlib.util
import io
import json
import pathlib
import sys
import tarfile

import pytest

import _tzr_py as m
from lal_documents import (PEM, compile_document, create, create_form, elements, ids, image,
                           legacy_room, room_with, static_content, user_permissions)
from room_helpers import check_output_independent_of_earlier_compiles

VERSIONS = ["v1", "v3"]

DEBUG_LIST = ["compute_relevant_users", "prepare_training_data", "score_users", "ingest_matching",
              "ingest_audiences", "ingest_demographics", "ingest_embeddings", "ingest_segments",
              "overlap_basic", "compute_audience_sizes", "consentless_overlap_insights",
              "modelled_audience_insights", "create_activated_audiences"]

COMPUTATIONS = ["compute_relevant_users", "overlap_basic", "consentless_overlap_insights",
                "prepare_training_data", "score_users", "create_activated_audiences"]

REPO = pathlib.Path(__file__).resolve().parents[2]


def node_ids(features):
    """The node elements of a room in their order, written from the node tables."""
    out = ["attestation_specification-driver", "attestation_specification-python", "audiences",
           "__validation_script", "__validation_check", "audiences_validation_config",
           "audiences_validation", "audiences_validation_report", "audiences_validation_check",
           "matching", "segments", "demographics", "embeddings", "activated_audiences.json"]
    for n in ["ingest_demographics", "ingest_segments", "ingest_embeddings", "ingest_audiences",
              "ingest_matching"]:
        out += [n + "_script", n]
    out += ["ingest_audiences_report", "vx_media_dcr", "lm_dcr_config.json"]
    for n in COMPUTATIONS:
        out += [n + "_script.py", n]
    out += ["get_lookalike_audience_script.py", "requested_audience.json", "get_lookalike_audience"]
    for n in ["modelled_audience_insights", "modelled_audience_insights_view",
              "view_activated_audiences", "view_published_activated_audiences",
              "compute_audience_sizes"]:
        out += [n + "_script.py", n]
    evaluation = "ENABLE_MODEL_PERFORMANCE_EVALUATION" in features
    if evaluation:
        out += ["retrieve_model_quality_report_script.py", "retrieve_model_quality_report"]
    if "ENABLE_DEBUG_MODE" in features:
        for n in DEBUG_LIST + (["retrieve_model_quality_report"] if evaluation else []):
            out += [n + "_log", n + "_timer_report"]
    return out + ["authentication_method"]


MEMBERS = ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
           "permission_observer_obs@x.com", "permission_agency_agy@x.com"]

# (kind, node, advertiser, publisher, observer, agency)
TABLE = [
    ("RetrieveDataRoomPermission", None, 1, 1, 1, 1),
    ("RetrievePublishedDatasetsPermission", None, 1, 1, 1, 1),
    ("UpdateDataRoomStatusPermission", None, 1, 1, 0, 1),
    ("ExecuteComputePermission", "consentless_overlap_insights", 1, 1, 1, 1),
    ("RetrieveComputeResultPermission", "consentless_overlap_insights", 1, 1, 1, 1),
    ("ExecuteComputePermission", "compute_audience_sizes", 1, 1, 1, 1),
    ("RetrieveComputeResultPermission", "compute_audience_sizes", 1, 0, 0, 1),
    ("ExecuteComputePermission", "modelled_audience_insights", 1, 0, 0, 1),
    ("RetrieveComputeResultPermission", "modelled_audience_insights", 1, 0, 0, 1),
    ("ExecuteComputePermission", "view_activated_audiences", 1, 0, 0, 1),
    ("RetrieveComputeResultPermission", "view_activated_audiences", 1, 0, 0, 1),
    ("ExecuteComputePermission", "modelled_audience_insights_view", 0, 1, 0, 0),
    ("RetrieveComputeResultPermission", "modelled_audience_insights_view", 0, 1, 0, 0),
    ("ExecuteComputePermission", "get_lookalike_audience", 0, 1, 0, 0),
    ("RetrieveComputeResultPermission", "get_lookalike_audience", 0, 1, 0, 0),
    ("ExecuteComputePermission", "view_published_activated_audiences", 0, 1, 0, 0),
    ("RetrieveComputeResultPermission", "view_published_activated_audiences", 0, 1, 0, 0),
    ("LeafCrudPermission", "activated_audiences.json", 1, 0, 0, 1),
    ("LeafCrudPermission", "audiences", 1, 0, 0, 0),
    ("ExecuteComputePermission", "audiences_validation_report", 1, 0, 0, 0),
    ("RetrieveComputeResultPermission", "audiences_validation_report", 1, 0, 0, 0),
    ("LeafCrudPermission", "matching", 0, 1, 0, 0),
    ("LeafCrudPermission", "segments", 0, 1, 0, 0),
    ("LeafCrudPermission", "demographics", 0, 1, 0, 0),
    ("LeafCrudPermission", "embeddings", 0, 1, 0, 0),
    ("ExecuteComputePermission", "ingest_audiences_report", 1, 0, 0, 1),
    ("RetrieveComputeResultPermission", "ingest_audiences_report", 1, 0, 0, 1),
]
ALL = (1, 1, 1, 1)


def expected_permissions(features):
    """Each role's list: (kind, node) pairs in the order they are granted."""
    entries = []
    evaluation = "ENABLE_MODEL_PERFORMANCE_EVALUATION" in features
    if "ENABLE_DEBUG_MODE" in features:
        for n in DEBUG_LIST + (["retrieve_model_quality_report"] if evaluation else []):
            for suffix in ("_log", "_timer_report"):
                entries.append(("ExecuteComputePermission", n + suffix, *ALL))
                entries.append(("RetrieveComputeResultPermission", n + suffix, *ALL))
    entries += TABLE
    if evaluation:
        entries.append(("ExecuteComputePermission", "retrieve_model_quality_report", *ALL))
        entries.append(("RetrieveComputeResultPermission", "retrieve_model_quality_report", *ALL))
    if "ENABLE_AUDIT_LOG_RETRIEVAL" in features:
        entries.append(("RetrieveAuditLogPermission", None, *ALL))
    if "ENABLE_DEV_COMPUTATIONS" in features:
        entries.append(("ExecuteDevelopmentComputePermission", None, 0, 1, 0, 0))
    return [[(kind, node) for kind, node, *roles in entries if roles[r]] for r in range(4)]


def permission_pairs(permissions):
    out = []
    for p in permissions:
        kind = p.WhichOneof("permission")
        inner = getattr(p, kind)
        node = getattr(inner, "compute_node_id", None) or getattr(inner, "leaf_node_id", None)
        out.append((kind, node))
    return out


FEATURE_SETS = [
    [],
    ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"],
    ["ENABLE_DEBUG_MODE"],
    ["ENABLE_MODEL_PERFORMANCE_EVALUATION"],
    ["ENABLE_DEBUG_MODE", "ENABLE_MODEL_PERFORMANCE_EVALUATION"],
    ["ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS"],
    ["ENABLE_TIMER_REPORT", "GENERATE_INSIGHTS_COMPUTATION", "NOISY_OUTPUTS",
     "enable_debug_mode", "ENABLE_DEBUG_MODE "],
]


@pytest.fixture(scope="module")
def rooms():
    return {v: create(v, create_form()) for v in VERSIONS}


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("features", FEATURE_SETS, ids=lambda f: "+".join(f) or "none")
def test_elements_and_role_lists(pb, rooms, version, features):
    room = compile_document(pb, room_with(rooms[version], features=features))
    assert ids(room) == node_ids(features) + MEMBERS
    expected = expected_permissions(features)
    for member, role_list in zip(MEMBERS, expected):
        assert permission_pairs(user_permissions(room, member)) == role_list, member


def test_role_list_sizes_without_features(pb, rooms):
    room = compile_document(pb, room_with(rooms["v3"], features=[]))
    assert [len(user_permissions(room, member)) for member in MEMBERS] == [17, 16, 5, 14]


@pytest.mark.parametrize("version, activated_limited", [("v1", True), ("v3", False)])
def test_rate_limited_leaves(pb, rooms, version, activated_limited):
    document = room_with(rooms[version], features=["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"],
                         rateLimitPublishDataWindowSeconds=60, rateLimitPublishDataNumPerWindow=2)
    by_id = elements(compile_document(pb, document))
    for leaf, required in [("audiences", True), ("matching", True), ("segments", True),
                           ("demographics", False), ("embeddings", False)]:
        node = by_id[leaf].ComputeNode
        assert node.Leaf.is_required is required
        assert (node.rate_limiting.Window.time_window_seconds,
                node.rate_limiting.Window.num_max_executions) == (60, 2)
    assert by_id["activated_audiences.json"].ComputeNode.HasField("rate_limiting") is activated_limited
    parameter = by_id["requested_audience.json"].ComputeNode
    assert parameter.Parameter.is_required and not parameter.HasField("rate_limiting")


def mounts(pb, element):
    return [(mp.path, mp.dependency) for mp in image(pb, element).mount_points]


PACKAGE = [("vx_media_dcr.tar.gz", "vx_media_dcr"), ("lm_dcr_config.json", "lm_dcr_config.json")]


def own(*names):
    return [(n, n) for n in names]


CONTAINERS = {
    # node: (script path, mounts after the script, light)
    "compute_relevant_users": ("/input/run.py", own("ingest_embeddings", "ingest_segments") + PACKAGE, False),
    "overlap_basic": ("/input/run.py", own("ingest_matching", "ingest_audiences",
                                           "compute_relevant_users") + PACKAGE, False),
    "consentless_overlap_insights": ("/input/run.py", own(
        "compute_relevant_users", "ingest_audiences", "ingest_matching", "ingest_demographics",
        "ingest_segments") + PACKAGE, False),
    "prepare_training_data": ("/input/run.py", own(
        "ingest_demographics", "ingest_segments", "ingest_embeddings", "compute_relevant_users",
        "ingest_matching", "overlap_basic") + PACKAGE, False),
    "score_users": ("/input/run.py", own("prepare_training_data") + PACKAGE, True),
    "create_activated_audiences": ("/input/run.py", own("activated_audiences.json", "score_users")
                                   + PACKAGE, True),
    "get_lookalike_audience": ("/input/run.py", own(
        "activated_audiences.json", "requested_audience.json", "create_activated_audiences")
        + PACKAGE, True),
    "modelled_audience_insights": ("/input/run.py", own(
        "create_activated_audiences", "ingest_segments", "ingest_demographics",
        "compute_relevant_users") + PACKAGE, False),
    "modelled_audience_insights_view": ("/input/run.py", own(
        "modelled_audience_insights", "activated_audiences.json", "lm_dcr_config.json"), True),
    "view_activated_audiences": ("/input/run.py", own("activated_audiences.json",
                                                      "lm_dcr_config.json"), True),
    "view_published_activated_audiences": ("/input/view.py", own("activated_audiences.json",
                                                                 "lm_dcr_config.json"), True),
    "compute_audience_sizes": ("/input/run.py", own("score_users") + PACKAGE, True),
    "retrieve_model_quality_report": ("/input/run.py", own("score_users") + PACKAGE, True),
}


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("debug", [False, True])
def test_python_containers(pb, rooms, version, debug):
    features = ["ENABLE_MODEL_PERFORMANCE_EVALUATION"] + (["ENABLE_DEBUG_MODE"] if debug else [])
    by_id = elements(compile_document(pb, room_with(rooms[version], features=features)))
    for name, (script_path, rest, light) in CONTAINERS.items():
        element = by_id[name]
        img = image(pb, element)
        script_file = script_path.removeprefix("/input/")
        assert list(img.command) == ["python3", script_path], name
        assert mounts(pb, element) == [(script_file, name + "_script.py")] + rest, name
        assert list(element.ComputeNode.Branch.dependencies) == \
            [name + "_script.py"] + [dep for _, dep in rest], name
        assert img.output_path == "/output"
        assert (img.enable_logs_on_error, img.enable_logs_on_success) == (debug, debug), name
        assert img.HasField("minimum_container_memory_size") is (not light), name
        if not light:
            assert img.minimum_container_memory_size == 2147483648
            assert img.extra_chunk_cache_size_to_available_memory_ratio == 1.0
        branch = element.ComputeNode.Branch
        assert (branch.output_format, branch.protocol.version,
                branch.attestation_specification_id) == (1, 7, "attestation_specification-python")
        script = by_id[name + "_script.py"].ComputeNode.Branch
        assert (script.output_format, script.protocol.version, list(script.dependencies),
                script.attestation_specification_id) == (0, 3, [], "attestation_specification-driver")


@pytest.mark.parametrize("debug", [False, True])
def test_ingestion_and_copy_nodes(pb, rooms, debug):
    features = ["ENABLE_DEBUG_MODE"] if debug else []
    by_id = elements(compile_document(pb, room_with(rooms["v3"], features=features)))
    for name, dataset, validated in [("ingest_demographics", "demographics", False),
                                     ("ingest_segments", "segments", False),
                                     ("ingest_embeddings", "embeddings", False),
                                     ("ingest_audiences", "audiences", True)]:
        source = dataset + "_validation" if validated else dataset
        assert mounts(pb, by_id[name]) == [("ingest.py", name + "_script"), (dataset, source)] + PACKAGE
        extra = [dataset + "_validation_check"] if validated else []
        assert list(by_id[name].ComputeNode.Branch.dependencies) == \
            [name + "_script", source, "vx_media_dcr", "lm_dcr_config.json"] + extra
        img = image(pb, by_id[name])
        assert list(img.command) == ["python3", "/input/ingest.py"]
        assert img.enable_logs_on_error is debug
        assert img.minimum_container_memory_size == 2147483648
    assert mounts(pb, by_id["ingest_matching"]) == [("ingest.py", "ingest_matching_script")] + \
        own("ingest_audiences", "matching") + PACKAGE

    report = image(pb, by_id["ingest_audiences_report"])
    assert list(report.command) == ["cp", "/input/upstream/report.json", "/output/report.json"]
    assert mounts(pb, by_id["ingest_audiences_report"]) == [("upstream", "ingest_audiences")]
    assert (report.enable_logs_on_error, report.enable_logs_on_success) == (True, True)
    assert not report.HasField("minimum_container_memory_size")
    if debug:
        for suffix, file in [("_log", "container.log"), ("_timer_report", "timer_report.csv")]:
            companion = by_id["score_users" + suffix]
            assert list(image(pb, companion).command) == [
                "sh", "-c", f"cp /input/upstream/{file} /output/ 2> /dev/null || :"]
            assert list(companion.ComputeNode.Branch.dependencies) == ["score_users"]
            assert mounts(pb, companion) == [("upstream", "score_users")]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("changes, config", [
    ({}, b'{"modelEvaluation":null,"enableDebugMode":false}'),
    ({"enableDebugMode": True}, b'{"modelEvaluation":null,"enableDebugMode":true}'),
    ({"modelEvaluation": {"preScopeMerge": ["JACCARD", "ROC_CURVE"],
                          "postScopeMerge": ["DISTANCE_TO_EMBEDDING"]}},
     b'{"modelEvaluation":{"preScopeMerge":["JACCARD","ROC_CURVE"],'
     b'"postScopeMerge":["DISTANCE_TO_EMBEDDING"]},"enableDebugMode":false}'),
])
def test_script_configuration(pb, rooms, version, changes, config):
    # The record's debug switch goes into the file only: no companions.
    room = compile_document(pb, room_with(rooms[version], features=[], **changes))
    assert static_content(pb, elements(room)["lm_dcr_config.json"]) == config
    assert not any(i.endswith("_log") for i in ids(room))


@pytest.mark.parametrize("changes, format_name", [
    ({"matchingIdFormat": "EMAIL"}, "EMAIL"),
    ({"matchingIdFormat": "EMAIL", "hashMatchingIdWith": "SHA256_HEX"}, "HASH_SHA256_HEX"),
])
def test_audiences_validation_format(pb, rooms, changes, format_name):
    room = compile_document(pb, room_with(rooms["v3"], features=[], **changes))
    config = json.loads(static_content(pb, elements(room)["audiences_validation_config"]))
    assert config["version"] == "v0"
    columns = config["config"]["columns"]
    assert [c["name"] for c in columns] == ["matching_id", "audience_type"]
    assert columns[0]["formatType"] == format_name


def packed_package(version):
    """The package archive of a compute version as the build packs it."""
    spec = importlib.util.spec_from_file_location("pack_archive", REPO / "scripts" / "pack_archive.py")
    packer = importlib.util.module_from_spec(spec)
    # Its dataclasses look their module up by name while being defined.
    packer = sys.modules.setdefault(spec.name, packer)
    spec.loader.exec_module(packer)
    return packer.pack(REPO / "assets" / "media" / f"vx_media_dcr_lookalike_{version}.txt")


def test_versions_differ_only_in_insight_scripts_package_and_activated_limit(pb, rooms):
    v1 = compile_document(pb, room_with(rooms["v1"], features=[]))
    v3 = compile_document(pb, room_with(rooms["v3"], features=[]))
    e1, e3 = elements(v1), elements(v3)
    differing = [i for i in ids(v1) if e1[i] != e3[i]]
    assert differing == ["vx_media_dcr", "consentless_overlap_insights_script.py",
                         "modelled_audience_insights_script.py"]
    # Each version ships its own package archive, packed from its manifest.
    for version, room_elements in (("v1", e1), ("v3", e3)):
        archive = static_content(pb, room_elements["vx_media_dcr"])
        assert archive == packed_package(version)
        with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
            init = tar.extractfile("vx_media_dcr/lookalike.py").read().decode()
        assert f'__version__ = "lookalike-{version}"' in init
        assert "def init_from_path(" in init


def test_room_fields_and_authentication(pb, rooms):
    room = compile_document(pb, room_with(rooms["v3"], features=[], name="Spring"))
    assert (room.id, room.name, room.description) == ("room-1", "Spring", "Spring")
    assert room.governance_protocol.WhichOneof("policy") == "AffectedDataOwnersApprovePolicy"
    auth = elements(room)["authentication_method"].AuthenticationMethod
    assert auth.vx_pki.root_certificate_pem == PEM.encode()
    assert not auth.HasField("personal_pki") and not auth.HasField("dcr_secret")
    for member in MEMBERS:
        assert elements(room)[member].UserPermission.authentication_method_id == "authentication_method"


def compile_error(rooms, **changes):
    document = room_with(rooms["v3"], features=[], **changes)
    with pytest.raises(OSError) as info:
        m.compile_lookalike_media_data_room_serialized(json.dumps(document))
    return str(info.value).removeprefix("Failed to compile LAL DCR: ")


def test_member_checks(rooms):
    assert compile_error(rooms, advertiserEmails=[]) == (
        "User adv@x.com is set as the main advertiser, however is not listed in the advertiser "
        "list []")
    assert compile_error(rooms, advertiserEmails=['a"b\\c', "tab\there"],
                         publisherEmails=[]) == (
        'User adv@x.com is set as the main advertiser, however is not listed in the advertiser '
        'list ["a\\"b\\\\c", "tab\\there"]')
    assert compile_error(rooms, publisherEmails=["other@x.com"]) == (
        'User pub@x.com is set as the main publisher, however is not listed in the publisher '
        'list ["other@x.com"]')
    assert compile_error(rooms, publisherEmails=["pub@x.com", "adv@x.com"]) == \
        "User adv@x.com cannot have multiple roles"
    assert compile_error(rooms, observerEmails=["agy@x.com"]) == \
        "User agy@x.com cannot have multiple roles"


def test_member_checks_run_after_the_graph(rooms):
    broken = {"id": "driver", "attestationProtoBase64": "A*==", "workerProtocol": 3}
    message = compile_error(rooms, advertiserEmails=[], driverEnclaveSpecification=broken)
    assert message.startswith("Failed to decode attestation specification: ")


def test_repeated_and_case_differing_members(pb, rooms):
    document = room_with(rooms["v1"], features=[], advertiserEmails=["adv@x.com", "adv@x.com"],
                         observerEmails=[], agencyEmails=["ADV@x.com"])
    room = compile_document(pb, document)
    assert ids(room)[-4:] == ["permission_advertiser_adv@x.com", "permission_advertiser_adv@x.com",
                              "permission_publisher_pub@x.com", "permission_agency_ADV@x.com"]


def test_output_does_not_depend_on_the_rooms_compiled_before(rooms):
    # A member check that fails once every node is written, a legacy room,
    # and a room long enough for longer lengths than the others.
    texts = {
        "legacy v2": m.create_lookalike_media_data_room_serialized(json.dumps({"v2": legacy_room()})),
        "v3": json.dumps(room_with(rooms["v3"], features=["ENABLE_DEBUG_MODE"])),
        "many observers": json.dumps(room_with(
            rooms["v3"], observerEmails=[f"obs{i}@x.com" for i in range(24000)])),
    }
    failing = json.dumps(room_with(rooms["v3"], advertiserEmails=[]))
    first = check_output_independent_of_earlier_compiles(
        m.compile_lookalike_media_data_room_serialized, texts, failing,
        "is set as the main advertiser, however is not listed")
    assert len(first["many observers"]) > 2**21
