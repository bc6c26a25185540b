"""Audience builder v6: the compiled room of each feature combination that
changes the node graph, and the shape of its nodes."""

import json

import pytest

from ab_graph import each, feature_graphs, feature_nodes, triple
from ab_v6_documents import (MEMBERS, branch, compile_created, create, elements, form, ids, image,
                             mounts, needs_front, quality_member, static_content)

pytestmark = needs_front


DATASETS = ["audiences", "matching", "segments", "demographics"]
HEAD = ["config.json", "vx_media_dcr_python_env_creation_script", "vx_media_dcr_python_env_requirements",
        "vx_media_dcr_python_env_create", "vx_media_dcr_python_env_report", "vx_media_dcr",
        "attestation_specification-driver", "attestation_specification-python",
        *DATASETS, "embeddings", "audiences.json", *triple("ingest_embeddings", "_script"),
        *each(triple, "compute_relevant_users", "compute_overlap", "compute_overlap_statistics",
              "get_data_attributes")]
LOOKALIKE, LAL_DOWNLOAD, INSIGHTS, AUDIENCES, DOWNLOAD, MODEL_QUALITY = feature_nodes(triple)
MODEL_EVALUATION = {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["JACCARD"]}


def without_validation(room):
    return [i for i in ids(room) if "validation" not in i]


def containers(segment):
    """The container nodes of a segment: those with an activation node."""
    return [i for i in segment if i + "_env_activation_script" in segment]


GRAPHS = feature_graphs(feature_nodes(triple), MODEL_EVALUATION)


@pytest.mark.parametrize("version", ["v6", "v5"])
@pytest.mark.parametrize("switches,segments", GRAPHS)
def test_element_order(pb, version, switches, segments):
    room = compile_created(pb, form(**switches), version)
    tail = ["authentication_method", *MEMBERS, *quality_member(room)]
    assert without_validation(room) == HEAD + segments + tail
    assert len(quality_member(room)) == 1


@pytest.mark.parametrize("switches,segments", GRAPHS[1:4] + GRAPHS[-1:])
def test_debug_companions_follow_every_container(pb, switches, segments):
    room = compile_created(pb, form(enableDebugMode=True, **switches))
    made = containers(HEAD) + containers(segments)
    companions = [n + s for n in made for s in ("_log", "_timer_report")]
    assert without_validation(room) == (HEAD + segments + companions + ["authentication_method", *MEMBERS]
                                        + quality_member(room))


def test_datasets_leaves_and_validation(pb):
    room = compile_created(pb, form(enableDebugMode=False))
    order = ids(room)
    by_id = elements(room)
    leaves = DATASETS + ["embeddings"]
    for name, following in zip(DATASETS, leaves[1:]):
        # Each dataset's validation nodes follow its leaf, before the next leaf.
        segment = order[order.index(name) + 1:order.index(following)]
        assert segment and all("validation" in i for i in segment), name
        assert {name + s for s in ("_validation", "_validation_log", "_validation_report",
                                   "_validation_check")} <= set(segment)
    required = {name: by_id[name].ComputeNode.Leaf.is_required
                for name in DATASETS + ["embeddings", "audiences.json"]}
    assert required == {"audiences": True, "matching": True, "segments": False, "demographics": False,
                        "embeddings": False, "audiences.json": False}
    # Rate limiting is on unless the form switches it off; never on the audiences document.
    for name in DATASETS + ["embeddings"]:
        limit = by_id[name].ComputeNode.rate_limiting.Window
        assert (limit.time_window_seconds, limit.num_max_executions) == (604800, 10)
    assert not by_id["audiences.json"].ComputeNode.HasField("rate_limiting")
    unlimited = elements(compile_created(pb, form(enableRateLimitingOnPublishDataset=False)))
    assert not unlimited["matching"].ComputeNode.HasField("rate_limiting")


def test_container_nodes(pb):
    room = compile_created(pb, form(enableLookalikeAudiences=True, enableRemarketing=True))
    by_id = elements(room)
    env = ("custom_environment", "vx_media_dcr_python_env_create")
    package = ("vx_media_dcr.tar.gz", "vx_media_dcr")
    config = ("config.json", "config.json")
    expected = {
        "ingest_embeddings": [("ingest.py", "ingest_embeddings_script"), ("embeddings", "embeddings"),
                              package, config],
        "compute_relevant_users": [("run.py", "compute_relevant_users_script.py"),
                                   ("ingest_embeddings", "ingest_embeddings"),
                                   ("ingest_segments", "segments_validation"),
                                   ("ingest_matching", "matching_validation"), package],
        "compute_overlap_statistics": [("run.py", "compute_overlap_statistics_script.py"),
                                       ("compute_overlap", "compute_overlap"), package, config],
        "get_data_attributes": [("run.py", "get_data_attributes_script.py"),
                                ("ingest_demographics", "demographics_validation"),
                                ("ingest_segments", "segments_validation"), package, config],
        "run_create_audience_user_list_lal": [("run.py", "run_create_audience_user_list_lal_script.py"),
                                              ("create_audience_user_list_lal",
                                               "create_audience_user_list_lal")],
        "retrieve_model_quality_report": None,
        "score_users": [("run.py", "score_users_script.py"),
                        ("create_audience_user_list", "create_audience_user_list"),
                        ("prepare_user_data", "prepare_user_data"), package, config],
        "get_audience_user_list_for_publisher_lal": [
            ("run.py", "get_audience_user_list_for_publisher_lal_script.py"),
            ("audiences.json", "audiences.json"), ("lal_audience.json", "lal_audience.json"),
            ("create_audience_user_list_lal", "create_audience_user_list_lal"), package, config,
            ("compute_overlap", "compute_overlap")],
        "get_audiences_for_publisher": [("view.py", "get_audiences_for_publisher_script.py"),
                                        ("audiences.json", "audiences.json"), config, package],
    }
    for name, own in expected.items():
        if own is None:
            assert name not in by_id
            continue
        activation = ("env_activation.sh", name + "_env_activation_script")
        assert mounts(pb, by_id[name]) == own + [env, activation], name
        assert list(branch(by_id[name]).dependencies) == [d for _, d in own + [env, activation]]
        script = "/input/" + own[0][0]
        assert list(image(pb, by_id[name]).command) == ["bash", "/input/env_activation.sh", script]
        assert image(pb, by_id[name]).output_path == "/output"
        assert not image(pb, by_id[name]).enable_logs_on_error
        assert branch(by_id[name]).attestation_specification_id == "attestation_specification-python"
        assert branch(by_id[name]).protocol.version == 7
        script_node = branch(by_id[own[0][1]])
        assert script_node.attestation_specification_id == "attestation_specification-driver"
        assert static_content(pb, by_id[own[0][1]]).startswith(b'"""')


def test_lookalike_lists_mount_the_overlap_only_with_audiences_of_their_own(pb):
    def count(**switches):
        room = compile_created(pb, form(enableLookalikeAudiences=True, **switches))
        return len(mounts(pb, elements(room)["get_audience_user_list_for_publisher_lal"]))
    assert count() == 8
    assert count(enableRemarketing=True) == count(enableRuleBasedAudiences=True) == 9
    # A feature name must match as a whole.
    document = create(form(enableLookalikeAudiences=True))
    document["v0"]["features"].append("enable_remarketing")
    from ab_v6_documents import compile_document
    room = compile_document(pb, document)
    assert len(mounts(pb, elements(room)["get_audience_user_list_for_publisher_lal"])) == 8


def test_room_level_nodes(pb):
    room = compile_created(pb, form(enableInsights=True, modelEvaluation=MODEL_EVALUATION,
                                    hashMatchingIdWith="SHA256_HEX"))
    by_id = elements(room)
    assert json.loads(static_content(pb, by_id["config.json"])) == {
        "modelEvaluation": MODEL_EVALUATION, "enableDebugMode": False, "enableRemarketing": False,
        "enableInsights": True, "enableLookalikeAudiences": False,
        "enableHideAbsoluteAudienceSizes": False, "enableRuleBasedAudiences": False}
    assert static_content(pb,
                          by_id["vx_media_dcr_python_env_requirements"]).endswith(b"\nhowso-engine==30.0.8")
    assert static_content(pb, by_id["vx_media_dcr"])[:2] == b"\x1f\x8b"
    assert room.description == room.name == "Audience room"
    pem = by_id["authentication_method"].AuthenticationMethod.vx_pki.root_certificate_pem
    assert pem == b"-----BEGIN CERTIFICATE-----\nroot\n"
    # A hashed matching id is validated as a hash.
    for dataset in ("audiences", "matching"):
        config = json.loads(static_content(pb, by_id[dataset + "_validation_config"]))
        assert "HASH_SHA256_HEX" in json.dumps(config)
