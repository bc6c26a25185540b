"""Lookalike compute v0 and v2 rooms and the legacy rooms v0 to v2: the
element lists, the nodes, the grants and the member checks of the compiled
DataRoom. Compute v2 builds the v1/v3 graph; compute v0 and the legacy rooms
build the graph without a configuration file."""

import io
import json
import tarfile

import _tzr_py as m
import pytest
from lal_documents import (
    compile_document,
    create,
    create_form,
    elements,
    ids,
    image,
    legacy_room,
    room_with,
    static_content,
    user_permissions,
    v0_create_form,
)
from test_lal_compile import (
    MEMBERS,
    TABLE,
    expected_permissions,
    node_ids,
    packed_package,
    permission_pairs,
)

LEGACY_MEMBERS = ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com"]


def compile_legacy(pb, tag, **changes):
    document = json.loads(m.create_lookalike_media_data_room_serialized(
        json.dumps({tag: legacy_room(**changes)})))
    return compile_document(pb, document)


def early_node_ids(own_audiences):
    """The elements of a compute v0 or legacy room before its members."""
    out = ["attestation_specification-driver", "attestation_specification-python", "audiences",
           "__validation_script", "__validation_check", "audiences_validation_config",
           "audiences_validation", "audiences_validation_report", "audiences_validation_check",
           "matching", "segments", "demographics", "embeddings", "activated_audiences.json"]
    ingestion = ["ingest_demographics", "ingest_segments", "ingest_embeddings"]
    ingestion += ["ingest_audiences", "ingest_matching"] if own_audiences else ["ingest_matching_info"]
    for n in ingestion:
        out += [n + "_script", n]
    if own_audiences:
        out.append("ingest_audiences_report")
    out += ["vx_media_dcr", "media_data_room_config.json"]
    for n in ["compute_relevant_users", "overlap_basic", "consentless_overlap_insights",
              "score_users", "create_activated_audiences"]:
        out += [n + "_script.py", n]
    out += ["get_lookalike_audience_script.py", "requested_audience.json", "get_lookalike_audience"]
    for n in ["modelled_audience_insights", "modelled_audience_insights_view",
              "view_activated_audiences", "view_published_activated_audiences",
              "compute_audience_sizes"]:
        out += [n + "_script.py", n]
    return out + ["authentication_method"]


def early_permissions(version, audit=False, dev=False):
    rows = []
    # The grants of the later rooms, of which the legacy v0 and v1 rooms drop
    # or narrow a few.
    for kind, node, *roles in TABLE:
        if node == "ingest_audiences_report" and version in ("legacy-v0", "legacy-v1"):
            continue
        if version == "legacy-v0" and (kind, node) == ("ExecuteComputePermission",
                                                       "compute_audience_sizes"):
            roles = [1, 0, 0, 1]
        if version == "legacy-v0" and node == "activated_audiences.json":
            roles = [1, 0, 0, 0]
        rows.append((kind, node, *roles))
    if audit:
        rows.append(("RetrieveAuditLogPermission", None, 1, 1, 1, 1))
    if dev:
        rows.append(("ExecuteDevelopmentComputePermission", None, 0, 1, 0, 0))
    return [[(kind, node) for kind, node, *roles in rows if roles[r]] for r in range(4)]


def compute_v0_room(pb, features, **record):
    document = room_with(create("v0", v0_create_form()), features=features, **record)
    return compile_document(pb, document)


# --- element lists and grants -------------------------------------------------

@pytest.mark.parametrize("features, audit, dev", [
    ([], False, False),
    (["ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS"], True, True),
    (["ENABLE_AUDIT_LOG_RETRIEVAL ", "enable_dev_computations", "ENABLE_DEBUG_MODE"], False, False),
])
def test_compute_v0_elements_and_role_lists(pb, features, audit, dev):
    room = compute_v0_room(pb, features)
    assert ids(room) == early_node_ids(True) + MEMBERS
    assert len(early_node_ids(True)) == 51
    for member, role_list in zip(MEMBERS, early_permissions("compute-v0", audit, dev)):
        assert permission_pairs(user_permissions(room, member)) == role_list, member


@pytest.mark.parametrize("tag, count", [("v0", 48), ("v1", 48), ("v2", 51)])
@pytest.mark.parametrize("audit, dev", [(False, False), (True, False), (True, True)])
def test_legacy_elements_and_role_lists(pb, tag, count, audit, dev):
    room = compile_legacy(pb, tag, observerEmails=["obs@x.com"], agencyEmails=["agy@x.com"],
                          enableAuditLogRetrieval=audit, enableDevComputations=dev)
    body = early_node_ids(tag == "v2")
    assert len(body) == count
    assert ids(room) == body + MEMBERS
    for member, role_list in zip(MEMBERS, early_permissions("legacy-" + tag, audit, dev)):
        assert permission_pairs(user_permissions(room, member)) == role_list, member


def test_legacy_v0_role_list_sizes(pb):
    room = compile_legacy(pb, "v0", observerEmails=["obs@x.com"], agencyEmails=["agy@x.com"])
    assert [len(user_permissions(room, member)) for member in MEMBERS] == [15, 15, 4, 11]


@pytest.mark.parametrize("tag", ["v0", "v1", "v2"])
def test_legacy_switches_that_nothing_reads(pb, tag):
    plain = m.compile_lookalike_media_data_room_serialized(
        m.create_lookalike_media_data_room_serialized(json.dumps({tag: legacy_room()})))
    switched = m.compile_lookalike_media_data_room_serialized(
        m.create_lookalike_media_data_room_serialized(json.dumps({tag: legacy_room(
            enableDownloadByPublisher=True, enableDownloadByAdvertiser=True,
            enableDownloadByAgency=True, enableOverlapInsights=True)})))
    assert plain == switched


def test_compute_v2_is_the_v1_graph_with_its_own_scoring_package_and_limits(pb):
    features = ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET", "ENABLE_DEBUG_MODE",
                "ENABLE_MODEL_PERFORMANCE_EVALUATION", "ENABLE_AUDIT_LOG_RETRIEVAL"]
    v1 = compile_document(pb, room_with(create("v1", create_form()), features=features))
    v2 = compile_document(pb, room_with(create("v2", create_form()), features=features))
    assert ids(v2) == node_ids(features) + MEMBERS == ids(v1)
    for member, role_list in zip(MEMBERS, expected_permissions(features)):
        assert permission_pairs(user_permissions(v2, member)) == role_list, member
    e1, e2 = elements(v1), elements(v2)
    assert [i for i in ids(v1) if e1[i] != e2[i]] == [
        "activated_audiences.json", "vx_media_dcr", "score_users_script.py"]
    assert not e2["activated_audiences.json"].ComputeNode.HasField("rate_limiting")
    assert e2["embeddings"].ComputeNode.HasField("rate_limiting")
    archive = static_content(pb, e2["vx_media_dcr"])
    assert archive == packed_package("v2")
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        names = tar.getnames()
        entry = tar.extractfile("vx_media_dcr/lookalike_configured.py").read().decode()
    assert "vx_media_dcr/lookalike.py" in names and "def init_from_config(" in entry
    script = static_content(pb, e2["score_users_script.py"]).decode()
    assert "vx.init_from_config(" in script and "vx.init_from_path(" not in script
    assert "with_stringified_types(" in script


# --- nodes ----------------------------------------------------------------------

def mounts(pb, element):
    return [(mp.path, mp.dependency) for mp in image(pb, element).mount_points]


def own(*names):
    return [(n, n) for n in names]


def early_containers(own_audiences):
    """node: (script path, mounts after the script, memory set, uses the package)"""
    matching = own("ingest_matching", "ingest_audiences") if own_audiences else own("ingest_matching_info")
    matching_db = "ingest_matching" if own_audiences else "ingest_matching_info"
    insights = (own("ingest_audiences", "ingest_matching") if own_audiences
                else own("ingest_matching_info"))
    return {
        "compute_relevant_users": ("/input/run.py", own("ingest_embeddings", "ingest_segments"), True, True),
        "overlap_basic": ("/input/run.py", matching + own("compute_relevant_users"), True, True),
        "consentless_overlap_insights": ("/input/run.py", own("compute_relevant_users") + insights
                                         + own("ingest_demographics", "ingest_segments"), True, True),
        "score_users": ("/input/run.py", own("ingest_demographics", "ingest_segments",
                                             "ingest_embeddings", "compute_relevant_users",
                                             matching_db, "overlap_basic"), False, True),
        "create_activated_audiences": ("/input/run.py", own("activated_audiences.json",
                                                            "score_users"), False, True),
        "get_lookalike_audience": ("/input/run.py", own("activated_audiences.json",
                                                        "requested_audience.json",
                                                        "create_activated_audiences"), False, True),
        "modelled_audience_insights": ("/input/run.py", own("create_activated_audiences",
                                                            "ingest_segments", "ingest_demographics",
                                                            "compute_relevant_users"), True, True),
        "modelled_audience_insights_view": ("/input/run.py", own("modelled_audience_insights",
                                                                 "activated_audiences.json"),
                                            False, False),
        "view_activated_audiences": ("/input/run.py", own("activated_audiences.json"), False, False),
        "view_published_activated_audiences": ("/input/view.py", own("activated_audiences.json"),
                                               False, False),
        "compute_audience_sizes": ("/input/run.py", own("score_users"), False, True),
    }


ROOMS = [("compute-v0", "vx_media_dcr-0.3.0", True), ("legacy-v0", "vx_media_dcr-0.1.0", False),
         ("legacy-v1", "vx_media_dcr-0.2.0", False), ("legacy-v2", "vx_media_dcr-0.3.0", True)]


def early_room(pb, which, features=()):
    if which == "compute-v0":
        return compute_v0_room(pb, list(features))
    return compile_legacy(pb, which.removeprefix("legacy-"))


@pytest.mark.parametrize("which, package, own_audiences", ROOMS)
def test_early_containers(pb, which, package, own_audiences):
    by_id = elements(early_room(pb, which, ["ENABLE_DEBUG_MODE"]))
    archive_mount = (package + ".tar.gz", "vx_media_dcr")
    for name, (script_path, rest, memory, uses_package) in early_containers(own_audiences).items():
        element = by_id[name]
        img = image(pb, element)
        script_file = script_path.removeprefix("/input/")
        expected = [(script_file, name + "_script.py")] + rest + ([archive_mount] if uses_package else [])
        assert list(img.command) == ["python3", script_path], name
        assert mounts(pb, element) == expected, name
        assert list(element.ComputeNode.Branch.dependencies) == [d for _, d in expected], name
        # No debug companions and no logs kept in these rooms, whatever the features say.
        assert (img.enable_logs_on_error, img.enable_logs_on_success) == (False, False), name
        assert img.HasField("minimum_container_memory_size") is memory, name
        if memory:
            assert img.minimum_container_memory_size == 2147483648
            assert img.extra_chunk_cache_size_to_available_memory_ratio == 1.0
        assert element.ComputeNode.Branch.attestation_specification_id == \
            "attestation_specification-python"
    assert static_content(pb, by_id["media_data_room_config.json"]) == b"{}"
    parameter = by_id["requested_audience.json"].ComputeNode
    assert parameter.Parameter.is_required and not parameter.HasField("rate_limiting")
    # The package archive unpacks into the folder its mount path names.
    with tarfile.open(fileobj=io.BytesIO(static_content(pb, by_id["vx_media_dcr"]))) as tar:
        names = tar.getnames()
        entry = tar.extractfile(package + "/vx_media_dcr/lookalike_early.py").read().decode()
    assert all(n.startswith(package + "/vx_media_dcr/") for n in names)
    assert f'__version__ = "{package.removeprefix("vx_media_dcr-")}"' in entry


@pytest.mark.parametrize("which, package, own_audiences", ROOMS)
def test_early_ingestion(pb, which, package, own_audiences):
    by_id = elements(early_room(pb, which))
    archive_mount = [(package + ".tar.gz", "vx_media_dcr")]
    for name, dataset in [("ingest_demographics", "demographics"), ("ingest_segments", "segments"),
                          ("ingest_embeddings", "embeddings")]:
        assert mounts(pb, by_id[name]) == [("ingest.py", name + "_script"), (dataset, dataset)] \
            + archive_mount
        img = image(pb, by_id[name])
        assert list(img.command) == ["python3", "/input/ingest.py"]
        assert img.minimum_container_memory_size == 2147483648
    validated = ("audiences", "audiences_validation")
    if own_audiences:
        assert mounts(pb, by_id["ingest_audiences"]) == \
            [("ingest.py", "ingest_audiences_script"), validated] + archive_mount
        assert list(by_id["ingest_audiences"].ComputeNode.Branch.dependencies)[-1] == \
            "audiences_validation_check"
        assert list(by_id["ingest_matching"].ComputeNode.Branch.dependencies) == \
            ["ingest_matching_script", "ingest_audiences", "matching", "vx_media_dcr"]
        report = image(pb, by_id["ingest_audiences_report"])
        assert list(report.command) == ["cp", "/input/upstream/report.json", "/output/report.json"]
        assert (report.enable_logs_on_error, report.enable_logs_on_success) == (True, True)
        assert not report.HasField("minimum_container_memory_size")
    else:
        # "matching" is mounted and waited for again: it stands twice.
        assert list(by_id["ingest_matching_info"].ComputeNode.Branch.dependencies) == [
            "ingest_matching_info_script", "audiences_validation", "matching", "vx_media_dcr",
            "audiences_validation_check", "matching"]


@pytest.mark.parametrize("which, generation_v2, unique", [
    ("compute-v0", True, False), ("legacy-v0", False, True), ("legacy-v1", True, True),
    ("legacy-v2", True, False)])
def test_audiences_validation(pb, which, generation_v2, unique):
    by_id = elements(early_room(pb, which))
    config = json.loads(static_content(pb, by_id["audiences_validation_config"]))
    columns = config["config"]["columns"]
    assert [c["name"] for c in columns] == ["matching_id", "audience_type"]
    assert [c["formatType"] for c in columns] == ["EMAIL" if which != "compute-v0" else "STRING",
                                                  "STRING"]
    keys = (config["config"].get("table") or {}).get("uniqueness")
    assert (keys == {"uniqueKeys": [{"columns": [0, 1]}]}) is unique
    # The runner of validation generation v2 is the one compute v1 rooms carry.
    v1_room = elements(compile_document(pb, room_with(create("v1", create_form()), features=[])))
    script = static_content(pb, by_id["__validation_script"])
    assert (script == static_content(pb, v1_room["__validation_script"])) is generation_v2


@pytest.mark.parametrize("hashing, format_name", [(None, "EMAIL"), ("SHA256_HEX", "HASH_SHA256_HEX")])
def test_hashed_matching_ids_are_validated_as_hashes(pb, hashing, format_name):
    for room in (compile_legacy(pb, "v1", hashMatchingIdWith=hashing),
                 compute_v0_room(pb, [], matchingIdFormat="EMAIL", hashMatchingIdWith=hashing)):
        config = json.loads(static_content(pb, elements(room)["audiences_validation_config"]))
        assert config["config"]["columns"][0]["formatType"] == format_name


@pytest.mark.parametrize("window, count", [(60, 2), (0, 0)])
def test_compute_v0_rate_limits_every_leaf(pb, window, count):
    room = compute_v0_room(pb, ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET"],
                           rateLimitPublishDataWindowSeconds=window,
                           rateLimitPublishDataNumPerWindow=count)
    by_id = elements(room)
    for leaf in ["audiences", "matching", "segments", "demographics", "embeddings",
                 "activated_audiences.json"]:
        limit = by_id[leaf].ComputeNode.rate_limiting.Window
        assert (limit.time_window_seconds, limit.num_max_executions) == (window, count), leaf
    assert not by_id["requested_audience.json"].ComputeNode.HasField("rate_limiting")
    unlimited = elements(compute_v0_room(pb, ["ENABLE_RATE_LIMITING_ON_PUBLISH_DATASET_"]))
    assert not any(unlimited[leaf].ComputeNode.HasField("rate_limiting")
                   for leaf in ["audiences", "activated_audiences.json"])


@pytest.mark.parametrize("which", ["legacy-v0", "legacy-v1", "legacy-v2"])
def test_legacy_leaves_are_never_rate_limited(pb, which):
    by_id = elements(early_room(pb, which))
    assert not any(by_id[leaf].ComputeNode.HasField("rate_limiting")
                   for leaf in ["audiences", "matching", "embeddings", "activated_audiences.json"])


def test_shared_scripts(pb):
    """Compute v0 and legacy v2 carry the same nodes; the legacy v0 and v1
    rooms read one ingested database for the audiences and the matching, and
    legacy v0 has three scripts of its own."""
    c0_room = compute_v0_room(pb, [], matchingIdFormat="EMAIL")
    l2_room = compile_legacy(pb, "v2")
    c0, l2 = elements(c0_room), elements(l2_room)
    body = early_node_ids(True)
    assert [i for i in body if c0[i] != l2[i]] == []
    assert ids(c0_room)[:51] == ids(l2_room)[:51] == body
    l0, l1 = elements(compile_legacy(pb, "v0")), elements(compile_legacy(pb, "v1"))
    scripts = [i for i in body if i.endswith("_script.py")]
    # Legacy v0 has its own overlap (with the rounded sizes) and insights
    # (without the overlap threshold); the rest it shares with legacy v1.
    own_v0 = ["overlap_basic_script.py", "consentless_overlap_insights_script.py",
              "modelled_audience_insights_script.py"]
    assert [i for i in scripts if static_content(pb, l0[i]) != static_content(pb, l1[i])] == own_v0
    v0 = {i: static_content(pb, l0[i]).decode() for i in own_v0}
    v1 = {i: static_content(pb, l1[i]).decode() for i in own_v0}
    assert "/input/ingest_matching_info/matching.db" in v0["overlap_basic_script.py"]
    assert "\nROUND_COUNTS_TO = 100\n" in v0["overlap_basic_script.py"]
    assert "\nROUND_COUNTS_TO = None\n" in v1["overlap_basic_script.py"]
    for name in own_v0[1:]:
        assert "\nMIN_OVERLAP_SIZE_IN_STATISTICS = 0\n" in v0[name]
        assert "\nMIN_OVERLAP_SIZE_IN_STATISTICS = 150\n" in v1[name]
    # Legacy v1 still reads the scripts of the rooms that ingest the
    # audiences on their own, but for where the matching data lies.
    assert static_content(pb, l1["modelled_audience_insights_script.py"]) == \
        static_content(pb, c0["modelled_audience_insights_script.py"])
    assert static_content(pb, l0["vx_media_dcr"]) != static_content(pb, l1["vx_media_dcr"])


# --- room fields and member checks ---------------------------------------------------

@pytest.mark.parametrize("compile_room", [
    lambda pb, **c: compile_legacy(pb, "v1", **c),
    lambda pb, **c: compute_v0_room(pb, [], **c),
], ids=["legacy-v1", "compute-v0"])
def test_room_fields(pb, compile_room):
    room = compile_room(pb, name="Spring", authenticationRootCertificatePem="")
    assert room.name == room.description == "Spring"
    assert room.governance_protocol.WhichOneof("policy") == "AffectedDataOwnersApprovePolicy"
    pki = elements(room)["authentication_method"].AuthenticationMethod
    assert pki.vx_pki.root_certificate_pem == b"" and not pki.HasField("personal_pki")


def compile_error(document):
    with pytest.raises(OSError) as info:
        m.compile_lookalike_media_data_room_serialized(
            m.create_lookalike_media_data_room_serialized(json.dumps(document)))
    return str(info.value).removeprefix("Failed to compile LAL DCR: ")


@pytest.mark.parametrize("changes, message", [
    ({"advertiserEmails": [], "mainAdvertiserEmail": "", "publisherEmails": []},
     'User  is set as the main advertiser, however is not listed in the advertiser list []'),
    ({"publisherEmails": ["PUB@x.com"]},
     'User pub@x.com is set as the main publisher, however is not listed in the publisher list '
     '["PUB@x.com"]'),
    ({"observerEmails": ["x@x.com"], "agencyEmails": ["x@x.com"]},
     "User x@x.com cannot have multiple roles"),
    ({"advertiserEmails": ["a@x.com"], "observerEmails": ["pub@x.com"]},
     'User adv@x.com is set as the main advertiser, however is not listed in the advertiser list '
     '["a@x.com"]'),
])
@pytest.mark.parametrize("which", ["legacy-v0", "legacy-v2", "compute-v0"])
def test_member_checks(changes, message, which):
    if which == "compute-v0":
        document = {"v3": {"v0": v0_create_form(**{"observerEmails": [], "agencyEmails": [], **changes})}}
    else:
        document = {which.removeprefix("legacy-"): legacy_room(**changes)}
    assert compile_error(document) == message


@pytest.mark.parametrize("tag", ["v0", "v1", "v2"])
def test_attestation_errors_come_before_member_checks(tag):
    broken = dict(legacy_room()["pythonEnclaveSpecification"], attestationProtoBase64="*")
    message = compile_error({tag: legacy_room(pythonEnclaveSpecification=broken,
                                              advertiserEmails=[])})
    assert message == "Failed to decode attestation specification: Invalid byte 42, offset 0."


def test_repeated_members_give_repeated_elements(pb):
    room = compile_legacy(pb, "v2", agencyEmails=["agy@x.com", "agy@x.com"])
    assert ids(room)[-2:] == ["permission_agency_agy@x.com"] * 2
    assert user_permissions(room, "permission_agency_agy@x.com")


@pytest.mark.parametrize("which, package, own_audiences", ROOMS)
def test_request_targets_are_nodes_of_the_room(pb, which, package, own_audiences):
    """The request compiler names the same nodes for every version: each
    leaf and computation it targets stands in the room, but the two that these
    rooms lack (the model quality report, and the ingestion report where the
    audiences are ingested with the matching data)."""
    from test_lal_requests import COMPUTE_NODES, PUBLISH_LEAVES
    present = set(ids(early_room(pb, which)))
    assert set(PUBLISH_LEAVES.values()) <= present
    missing = {node for node in COMPUTE_NODES.values() if node not in present}
    assert missing == ({"retrieve_model_quality_report"} if own_audiences else
                       {"retrieve_model_quality_report", "ingest_audiences_report"})
    assert "get_lookalike_audience" in present
