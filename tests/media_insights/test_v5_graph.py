"""Media insights v5: the compiled room of each feature combination that changes the node graph."""

import json

import pytest

from v5_documents import (branch, compile_created, creation, elements, ids, image, mounts,
                          static_content)

VALIDATION = ["__validation_script", "__validation_check", "audiences_validation_config",
              "audiences_validation", "audiences_validation_log", "audiences_validation_report",
              "audiences_validation_check"]
HEAD = ["lm_dcr_config.json", "vx_media_dcr",
        "attestation_specification-driver", "attestation_specification-python",
        "audiences", *VALIDATION, "matching", "segments", "demographics", "embeddings",
        "activated_audiences.json",
        "ingest_demographics_script", "ingest_demographics", "ingest_segments_script", "ingest_segments",
        "ingest_embeddings_script", "ingest_embeddings", "ingest_audiences_script", "ingest_audiences",
        "ingest_matching_script", "ingest_matching", "ingest_audiences_report",
        "compute_relevant_users_script.py", "compute_relevant_users",
        "overlap_basic_script.py", "overlap_basic",
        "compute_overlap_statistics_script.py", "compute_overlap_statistics"]
LOOKALIKE = ["prepare_training_data_script.py", "prepare_training_data",
             "score_users_script.py", "score_users",
             "score_users_for_model_evaluation_script.py", "score_users_for_model_evaluation",
             "persist_lookalike_audience_users_script.py", "persist_lookalike_audience_users"]
INSIGHTS = ["compute_insights_script.py", "compute_insights"]
AUDIENCES = ["get_audiences_for_advertiser_script.py", "get_audiences_for_advertiser",
             "get_audiences_for_publisher_script.py", "get_audiences_for_publisher",
             "compute_available_audiences_script.py", "compute_available_audiences",
             "get_audience_user_list_script.py", "requested_audience.json", "get_audience_user_list"]
DOWNLOAD = ["get_audience_user_list_for_advertiser_script.py", "requested_audience.json",
            "get_audience_user_list_for_advertiser"]
MODEL_QUALITY = ["retrieve_model_quality_report_script.py", "retrieve_model_quality_report"]
INGESTION_CONTAINERS = ["ingest_demographics", "ingest_segments", "ingest_embeddings", "ingest_audiences",
                        "ingest_matching"]
MEMBERS = ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
           "permission_observer_obs@x.com", "permission_agency_agy@x.com"]
MODEL_EVALUATION = {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["JACCARD", "ROC_CURVE"]}
PACKAGE = ("vx_media_dcr.tar.gz", "vx_media_dcr")
CONFIG = ("lm_dcr_config.json", "lm_dcr_config.json")


def companions(names):
    return [node + suffix for node in names for suffix in ("_log", "_timer_report")]


def quality_member(room):
    return [i for i in ids(room) if i.startswith("permission_quillmoor_")]


# Each row: the switches given, then the node segments the room must hold after the three
# computations that are always there.
GRAPHS = [
    ({}, []),
    ({"enableLookalike": True}, LOOKALIKE + AUDIENCES),
    ({"enableRetargeting": True}, AUDIENCES),
    ({"enableExclusionTargeting": True}, AUDIENCES),
    ({"enableInsights": True}, INSIGHTS),
    ({"enableAdvertiserAudienceDownload": True}, []),
    ({"enableRetargeting": True, "enableAdvertiserAudienceDownload": True}, AUDIENCES + DOWNLOAD),
    ({"modelEvaluation": MODEL_EVALUATION}, []),
    ({"modelEvaluation": MODEL_EVALUATION, "enableLookalike": True}, LOOKALIKE + AUDIENCES + MODEL_QUALITY),
    ({"enableDataPartner": True}, []),
    ({"enableLookalike": True, "enableInsights": True, "enableRetargeting": True,
      "enableExclusionTargeting": True, "enableAdvertiserAudienceDownload": True,
      "modelEvaluation": MODEL_EVALUATION},
     LOOKALIKE + INSIGHTS + AUDIENCES + DOWNLOAD + MODEL_QUALITY),
]


@pytest.mark.parametrize("switches,segments", GRAPHS)
def test_element_order_by_features(pb, switches, segments):
    room = compile_created(pb, creation(**switches))
    members = MEMBERS + (["permission_data_partner_dp@x.com"] if switches.get("enableDataPartner") else [])
    expected = HEAD + segments + ["authentication_method"] + members
    assert [i for i in ids(room) if not i.startswith("permission_quillmoor_")] == expected
    assert len(quality_member(room)) == (1 if MODEL_QUALITY[1] in segments else 0)


def test_debug_companions_follow_the_container_names(pb):
    room = compile_created(pb, creation(enableDebugMode=True, enableLookalike=True, enableInsights=True,
                                        enableRetargeting=True, enableExclusionTargeting=True,
                                        enableAdvertiserAudienceDownload=True,
                                        modelEvaluation=MODEL_EVALUATION))
    containers = INGESTION_CONTAINERS + [
        "compute_relevant_users", "overlap_basic", "compute_overlap_statistics",
        "prepare_training_data", "score_users", "score_users_for_model_evaluation",
        "persist_lookalike_audience_users", "compute_insights",
        "get_audiences_for_advertiser", "get_audiences_for_publisher", "compute_available_audiences",
        "get_audience_user_list", "get_audience_user_list_for_advertiser", "retrieve_model_quality_report"]
    expected_tail = companions(containers) + ["authentication_method"]
    got = ids(room)
    start = got.index("retrieve_model_quality_report") + 1
    assert got[start:start + len(expected_tail)] == expected_tail

    by_id = elements(room)
    for node in ("ingest_demographics", "retrieve_model_quality_report"):
        for suffix, file in (("_log", "container.log"), ("_timer_report", "timer_report.csv")):
            companion = by_id[node + suffix]
            assert companion.ComputeNode.node_name == node + suffix
            assert list(branch(companion).dependencies) == [node]
            assert branch(companion).output_format == 1
            assert branch(companion).attestation_specification_id == "attestation_specification-python"
            assert branch(companion).protocol.version == 7
            img = image(pb, companion)
            assert list(img.command) == ["sh", "-c", f"cp /input/upstream/{file} /output/ 2> /dev/null || :"]
            assert mounts(pb, companion) == [("upstream", node)]
            assert img.output_path == "/output"
            assert img.enable_logs_on_error and img.enable_logs_on_success
            assert not img.HasField("minimum_container_memory_size")
            assert not img.HasField("extra_chunk_cache_size_to_available_memory_ratio")


def test_requested_audience_parameter_appears_twice_with_download(pb):
    room = compile_created(pb, creation(enableRetargeting=True, enableAdvertiserAudienceDownload=True))
    parameters = [e for e in room.initial_configuration.elements if e.id == "requested_audience.json"]
    assert len(parameters) == 2
    for element in parameters:
        assert element.ComputeNode.WhichOneof("node") == "Parameter"
        assert element.ComputeNode.Parameter.is_required
        assert element.ComputeNode.node_name == "requested_audience.json"
        assert not element.ComputeNode.HasField("rate_limiting")


def test_room_fields_and_room_wide_elements(pb):
    room = compile_created(pb, creation())
    assert (room.id, room.name, room.description) == ("room-1", "Campaign room", "Campaign room")
    assert room.governance_protocol.WhichOneof("policy") == "AffectedDataOwnersApprovePolicy"
    by_id = elements(room)
    for element_id in ("attestation_specification-driver", "attestation_specification-python"):
        assert by_id[element_id].WhichOneof("element") == "AttestationSpecification"
    auth = by_id["authentication_method"].AuthenticationMethod
    assert auth.vx_pki.root_certificate_pem == b"-----BEGIN CERTIFICATE-----\nroot\n"
    assert not auth.HasField("personal_pki") and not auth.HasField("dcr_secret")
    for member in MEMBERS:
        assert by_id[member].UserPermission.authentication_method_id == "authentication_method"
        assert by_id[member].UserPermission.email == member.rsplit("_", 1)[1]


@pytest.mark.parametrize("switches,expected", [
    ({},
     {"modelEvaluation": None, "enableDebugMode": False, "enableRetargeting": False, "enableInsights": False,
          "enableLookalike": False, "hideAbsoluteValuesFromInsights": False,
          "enableExclusionTargeting": False}),
    ({"modelEvaluation": MODEL_EVALUATION, "enableDebugMode": True, "enableRetargeting": True,
      "enableInsights": True, "enableLookalike": True, "hideAbsoluteValuesFromInsights": True,
      "enableExclusionTargeting": True},
     {"modelEvaluation": MODEL_EVALUATION, "enableDebugMode": True, "enableRetargeting": True,
      "enableInsights": True, "enableLookalike": True, "hideAbsoluteValuesFromInsights": True,
      "enableExclusionTargeting": True}),
    ({"modelEvaluation": MODEL_EVALUATION, "hideAbsoluteValuesFromInsights": True},
     {"modelEvaluation": MODEL_EVALUATION, "enableDebugMode": False, "enableRetargeting": False,
      "enableInsights": False, "enableLookalike": False, "hideAbsoluteValuesFromInsights": True,
      "enableExclusionTargeting": False}),
])
def test_script_configuration_file(pb, switches, expected):
    room = compile_created(pb, creation(**switches))
    content = static_content(pb, elements(room)["lm_dcr_config.json"])
    assert content == json.dumps(expected, separators=(",", ":")).encode()


def test_static_nodes_run_on_the_driver_enclave(pb):
    room = compile_created(pb, creation(enableLookalike=True))
    by_id = elements(room)
    for node in ("lm_dcr_config.json", "vx_media_dcr", "ingest_matching_script", "score_users_script.py",
                 "persist_lookalike_audience_users_script.py"):
        b = branch(by_id[node])
        assert by_id[node].ComputeNode.node_name == node
        assert list(b.dependencies) == []
        assert b.output_format == 0
        assert b.attestation_specification_id == "attestation_specification-driver"
        assert b.protocol.version == 3
    assert static_content(pb, by_id["vx_media_dcr"])[:2] == b"\x1f\x8b"
    assert static_content(pb, by_id["score_users_script.py"]).strip()


@pytest.mark.parametrize("rate_limiting", [None, True])
def test_dataset_leaves_carry_the_publish_window(pb, rate_limiting):
    room = compile_created(pb, creation(enableRateLimitingOnPublishDataset=rate_limiting,
                                        rateLimitPublishDataWindowSeconds=3600,
                                        rateLimitPublishDataNumPerWindow=2))
    by_id = elements(room)
    for leaf, required in (("audiences", True), ("matching", True), ("segments", False),
                           ("demographics", False), ("embeddings", False)):
        node = by_id[leaf].ComputeNode
        assert node.WhichOneof("node") == "Leaf" and node.Leaf.is_required == required
        assert node.rate_limiting.Window.time_window_seconds == 3600
        assert node.rate_limiting.Window.num_max_executions == 2
    activated = by_id["activated_audiences.json"].ComputeNode
    assert activated.Leaf.is_required is False and not activated.HasField("rate_limiting")


def test_leaves_without_rate_limiting(pb):
    room = compile_created(pb, creation(enableRateLimitingOnPublishDataset=False))
    for leaf in ("audiences", "matching", "segments", "demographics", "embeddings",
                 "activated_audiences.json"):
        assert not elements(room)[leaf].ComputeNode.HasField("rate_limiting")


def test_default_publish_window(pb):
    node = elements(compile_created(pb, creation()))["matching"].ComputeNode
    assert (node.rate_limiting.Window.time_window_seconds,
            node.rate_limiting.Window.num_max_executions) == (604800, 10)


@pytest.mark.parametrize("hashing,fmt", [(None, "PHONE_NUMBER_E164"), ("SHA256_HEX", "HASH_SHA256_HEX")])
def test_audiences_validation_column_format(pb, hashing, fmt):
    room = compile_created(pb, creation(matchingIdFormat="PHONE_NUMBER_E164", hashMatchingIdWith=hashing))
    config = json.loads(static_content(pb, elements(room)["audiences_validation_config"]))
    columns = config["config"]["columns"]
    assert [(c["name"], c["formatType"], c["allowNull"]) for c in columns] == [
        ("matching_id", fmt, False), ("audience_type", "STRING", False)]
    assert config["config"]["table"] == {}
    validation = image(pb, elements(room)["audiences_validation"])
    assert ("input_data", "audiences") in mounts(pb, elements(room)["audiences_validation"])
    assert "/output/dataset.parquet" in " ".join(validation.command)


# Mount lists after the run script, as (path, dependency); a plain name mounts the node of that id.
def expect(*items):
    return [item if isinstance(item, tuple) else (item, item) for item in items]


ALWAYS_MOUNTS = {
    "compute_relevant_users": expect("ingest_embeddings", "ingest_segments", PACKAGE, CONFIG),
    "overlap_basic": expect("ingest_matching", "ingest_audiences", PACKAGE, CONFIG),
    "compute_overlap_statistics": expect("overlap_basic", PACKAGE, CONFIG),
}
LOOKALIKE_MOUNTS = {
    "prepare_training_data": expect("ingest_demographics", "ingest_segments", "ingest_embeddings",
                                    "compute_relevant_users", "ingest_matching",
                                    "overlap_basic", PACKAGE, CONFIG),
    "score_users": expect("prepare_training_data", PACKAGE, CONFIG),
    "score_users_for_model_evaluation": expect("prepare_training_data", PACKAGE, CONFIG),
    "compute_insights": expect("compute_relevant_users", "overlap_basic",
                               "ingest_audiences", "ingest_matching",
                               "ingest_demographics", "ingest_segments", PACKAGE, CONFIG),
    "get_audiences_for_advertiser": expect("activated_audiences.json", "compute_available_audiences", CONFIG),
    "compute_available_audiences": expect("score_users", PACKAGE, CONFIG),
    "get_audience_user_list": expect("activated_audiences.json", "requested_audience.json", PACKAGE, CONFIG,
                                     "ingest_matching", "persist_lookalike_audience_users"),
}


def check_computation(pb, room, name, expected_mounts):
    element = elements(room)[name]
    img = image(pb, element)
    script = "view.py" if name == "get_audiences_for_publisher" else "run.py"
    assert list(img.command) == ["python3", "/input/" + script]
    assert mounts(pb, element) == [(script, name + "_script.py")] + expected_mounts
    assert list(branch(element).dependencies) == [name + "_script.py"] + [d for _, d in expected_mounts]
    assert img.output_path == "/output"
    assert branch(element).output_format == 1
    assert branch(element).attestation_specification_id == "attestation_specification-python"
    assert branch(element).protocol.version == 7
    assert not img.HasField("minimum_container_memory_size")
    assert not img.HasField("extra_chunk_cache_size_to_available_memory_ratio")
    assert not element.ComputeNode.HasField("rate_limiting")


def test_computation_mounts_with_lookalike_and_insights(pb):
    room = compile_created(pb, creation(enableLookalike=True, enableInsights=True))
    for name, expected in {**ALWAYS_MOUNTS, **LOOKALIKE_MOUNTS}.items():
        check_computation(pb, room, name, expected)
    check_computation(pb, room, "get_audiences_for_publisher", expect("activated_audiences.json", CONFIG))


@pytest.mark.parametrize("switches,available,user_list_tail", [
    ({"enableRetargeting": True}, expect(PACKAGE, CONFIG, "overlap_basic"), expect("overlap_basic")),
    ({"enableExclusionTargeting": True}, expect("ingest_matching", PACKAGE, CONFIG, "overlap_basic"),
     expect("overlap_basic")),
    ({"enableLookalike": True, "enableRetargeting": True, "enableExclusionTargeting": True},
     expect("score_users", "ingest_matching", PACKAGE, CONFIG, "overlap_basic"),
     expect("persist_lookalike_audience_users", "overlap_basic")),
])
def test_audience_mounts_follow_the_targeting_features(pb, switches, available, user_list_tail):
    room = compile_created(pb, creation(**switches))
    check_computation(pb, room, "compute_available_audiences", available)
    fixed = expect("activated_audiences.json", "requested_audience.json", PACKAGE, CONFIG, "ingest_matching")
    check_computation(pb, room, "get_audience_user_list", fixed + user_list_tail)


@pytest.mark.parametrize("switches,tail", [
    ({"enableInsights": True}, []),
    ({"enableLookalike": True}, expect("persist_lookalike_audience_users")),
    ({"enableRetargeting": True, "enableExclusionTargeting": True}, expect("overlap_basic")),
    ({"enableLookalike": True, "enableRetargeting": True, "enableExclusionTargeting": True},
     expect("persist_lookalike_audience_users", "overlap_basic")),
])
def test_advertiser_user_list_mounts(pb, switches, tail):
    room = compile_created(pb, creation(enableAdvertiserAudienceDownload=True, **switches))
    by_id = elements(room)
    if "get_audience_user_list" not in by_id:
        assert "get_audience_user_list_for_advertiser" not in by_id
        return
    element = by_id["get_audience_user_list_for_advertiser"]
    expected = [("run.py", "get_audience_user_list_for_advertiser_script.py"),
                *expect("get_audiences_for_advertiser", "requested_audience.json", PACKAGE, CONFIG,
                        "ingest_matching"), *tail]
    assert mounts(pb, element) == expected
    assert list(branch(element).dependencies) == [d for _, d in expected]
    assert list(image(pb, element).command) == ["python3", "/input/run.py"]


def test_builder_nodes_mounts(pb):
    room = compile_created(pb, creation(enableLookalike=True, modelEvaluation=MODEL_EVALUATION))
    by_id = elements(room)
    assert mounts(pb, by_id["persist_lookalike_audience_users"]) == [
        ("run.py", "persist_lookalike_audience_users_script.py"),
        *expect("activated_audiences.json", "score_users", PACKAGE, CONFIG)]
    assert mounts(pb, by_id["retrieve_model_quality_report"]) == [
        ("run.py", "retrieve_model_quality_report_script.py"),
        *expect("score_users", "score_users_for_model_evaluation", PACKAGE, CONFIG)]


@pytest.mark.parametrize("node,dataset,validated", [
    ("ingest_demographics", "demographics", False),
    ("ingest_segments", "segments", False),
    ("ingest_embeddings", "embeddings", False),
    ("ingest_audiences", "audiences", True),
])
def test_ingestion_nodes(pb, node, dataset, validated):
    element = elements(compile_created(pb, creation()))[node]
    source = dataset + "_validation" if validated else dataset
    expected = [("ingest.py", node + "_script"), (dataset, source), PACKAGE, CONFIG]
    assert mounts(pb, element) == expected
    extra = [dataset + "_validation_check"] if validated else []
    assert list(branch(element).dependencies) == [d for _, d in expected] + extra
    img = image(pb, element)
    assert list(img.command) == ["python3", "/input/ingest.py"]
    assert not img.enable_logs_on_error and not img.enable_logs_on_success


def test_ingest_matching_and_report(pb):
    by_id = elements(compile_created(pb, creation()))
    assert mounts(pb, by_id["ingest_matching"]) == [
        ("ingest.py", "ingest_matching_script"), *expect("ingest_audiences", "matching", PACKAGE, CONFIG)]
    report = by_id["ingest_audiences_report"]
    img = image(pb, report)
    assert list(img.command) == ["cp", "/input/upstream/report.json", "/output/report.json"]
    assert mounts(pb, report) == [("upstream", "ingest_audiences")]
    assert list(branch(report).dependencies) == ["ingest_audiences"]
    assert img.enable_logs_on_error and img.enable_logs_on_success
    assert branch(report).output_format == 1


@pytest.mark.parametrize("debug", [False, True])
def test_container_log_switches_follow_debug_mode(pb, debug):
    by_id = elements(compile_created(pb, creation(enableDebugMode=debug, enableLookalike=True)))
    for node in ("ingest_matching", "overlap_basic", "score_users", "persist_lookalike_audience_users"):
        img = image(pb, by_id[node])
        assert (img.enable_logs_on_error, img.enable_logs_on_success) == (debug, debug)
    assert ("overlap_basic_log" in by_id) == debug
    assert "ingest_audiences_report_log" not in by_id
