"""Audience builder v0 and v1: the first graph, compiled as stored. Every
computation runs "python3" on its run script; the room ingests its datasets
itself and validates only the advertiser's audiences (validation generation
v7). v0 differs from v1 only in the run scripts of the four audience user
list retrievals."""

import base64
import json
import pathlib

import _tzr_py as m
import pytest
from ab_graph import ROLES, check_role_lists, each, feature_graphs, feature_nodes, for_role, pair
from ab_v6_documents import (
    MEMBERS,
    branch,
    compile_created,
    compile_document,
    create,
    elements,
    form,
    grants,
    ids,
    image,
    mounts,
    needs_front,
    quality_member,
    static_content,
)
from test_v6_grants import (
    AUDIT,
    CASES,
    DEV,
    MODEL_EVALUATION,
    PUBLISHED,
    ROOM,
    STATUS,
    block2,
    both,
    edit,
    feature_blocks,
)

pytestmark = needs_front

VERSIONS = ["v0", "v1"]


HEAD = ["config.json", "vx_media_dcr", "attestation_specification-driver",
        "attestation_specification-python", "audiences", "__validation_script", "__validation_check",
        "audiences_validation_config", "audiences_validation", "audiences_validation_log",
        "audiences_validation_report", "audiences_validation_check", "matching", "segments",
        "demographics", "embeddings", "audiences.json",
        *[i for n in ("ingest_demographics", "ingest_segments", "ingest_embeddings",
                      "ingest_audiences", "ingest_matching") for i in pair(n, "_script")],
        "ingest_audiences_report",
        *each(pair, "compute_relevant_users", "compute_overlap", "compute_overlap_statistics",
              "get_data_attributes")]
LOOKALIKE, LAL_DOWNLOAD, INSIGHTS, AUDIENCES, DOWNLOAD, MODEL_QUALITY = feature_nodes(pair)
ALL_ON = {"enableLookalikeAudiences": True, "enableRemarketing": True, "enableRuleBasedAudiences": True,
          "enableInsights": True, "enableAdvertiserAudienceDownload": True,
          "modelEvaluation": MODEL_EVALUATION}

GRAPHS = feature_graphs(feature_nodes(pair), MODEL_EVALUATION)


def containers(segment):
    """The container nodes built with a run script, in creation order."""
    return [i for i in segment if i + "_script.py" in segment or i + "_script" in segment]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("switches,segments", GRAPHS)
def test_element_order(pb, version, switches, segments):
    room = compile_created(pb, form(**switches), version)
    tail = ["authentication_method", *MEMBERS]
    assert ids(room) == HEAD + segments + tail + quality_member(room)
    lookalike_evaluation = switches.get("enableLookalikeAudiences") and "modelEvaluation" in switches
    assert len(quality_member(room)) == (1 if lookalike_evaluation else 0)
    # In debug mode each container gets its log and timer report, in the
    # order of the containers; the ingestion report and validation get none.
    debug = compile_created(pb, form(enableDebugMode=True, **switches), version)
    companions = [n + s for n in containers(HEAD + segments) for s in ("_log", "_timer_report")]
    assert ids(debug) == HEAD + segments + companions + tail + quality_member(debug)


PACKAGE = ("vx_media_dcr.tar.gz", "vx_media_dcr")
CONFIG = ("config.json", "config.json")


def node(name):
    return (name, name)


# Every container of the all-on room: what it mounts after its run script.
MOUNTS = {
    "ingest_demographics": [node("demographics"), PACKAGE, CONFIG],
    "ingest_segments": [node("segments"), PACKAGE, CONFIG],
    "ingest_embeddings": [node("embeddings"), PACKAGE, CONFIG],
    "ingest_audiences": [("audiences", "audiences_validation"), PACKAGE, CONFIG],
    "ingest_matching": [node("ingest_audiences"), node("matching"), PACKAGE, CONFIG],
    "compute_relevant_users": [node("ingest_embeddings"), node("ingest_segments"),
                               node("ingest_matching"), PACKAGE],
    "compute_overlap": [node("ingest_matching"), node("ingest_audiences"), PACKAGE],
    "compute_overlap_statistics": [node("compute_overlap"), PACKAGE, CONFIG],
    "get_data_attributes": [node("ingest_demographics"), node("ingest_segments"), PACKAGE, CONFIG],
    "prepare_user_data": [node("ingest_demographics"), node("ingest_segments"), node("ingest_embeddings"),
                          node("compute_relevant_users"), node("ingest_matching"),
                          node("compute_overlap"), PACKAGE, CONFIG],
    "score_users": [node("create_audience_user_list"), node("prepare_user_data"), PACKAGE, CONFIG],
    "score_users_for_model_evaluation": [node("compute_overlap"), node("prepare_user_data"), PACKAGE],
    "estimate_audience_size_for_advertiser_lal": [node("create_audience_user_list_lal"),
                                                  node("audiences.json"), node("lal_audience.json"),
                                                  PACKAGE, CONFIG],
    "get_lookalike_audience_statistics_id": [node("score_users"), node("generate_audience.json"),
                                             PACKAGE, CONFIG],
    "get_audience_user_list_for_publisher_lal": [node("audiences.json"), node("lal_audience.json"),
                                                 node("create_audience_user_list_lal"), PACKAGE, CONFIG,
                                                 node("compute_overlap")],
    "create_audience_user_list_lal": [node("score_users"), node("ingest_demographics"),
                                      node("ingest_segments"), node("lal_audience.json"),
                                      node("compute_relevant_users"), node("compute_overlap"),
                                      PACKAGE, CONFIG],
    "run_create_audience_user_list_lal": [node("create_audience_user_list_lal")],
    "compute_insights": [node("compute_relevant_users"), node("compute_overlap"), node("ingest_matching"),
                         node("ingest_demographics"), node("ingest_segments"), PACKAGE, CONFIG],
    "get_audiences_for_advertiser": [node("audiences.json"), node("compute_overlap"), CONFIG, PACKAGE],
    "get_audiences_for_publisher": [node("audiences.json"), CONFIG, PACKAGE],
    "get_audience_user_list_for_publisher": [node("generate_audience.json"), node("audiences.json"),
                                             node("create_audience_user_list"), PACKAGE, CONFIG],
    "create_audience_user_list": [node("compute_overlap"), node("ingest_matching"),
                                  node("ingest_demographics"), node("ingest_segments"),
                                  node("ingest_embeddings"), PACKAGE, node("generate_audience.json"),
                                  node("compute_relevant_users"), CONFIG],
    "run_create_audience_user_list": [node("create_audience_user_list")],
    "estimate_audience_size_for_advertiser": [node("create_audience_user_list"), node("audiences.json"),
                                              node("generate_audience.json"), PACKAGE, CONFIG],
    "retrieve_model_quality_report": [node("score_users_for_model_evaluation"), PACKAGE],
}
MOUNTS["estimate_audience_size_for_publisher_lal"] = MOUNTS["estimate_audience_size_for_advertiser_lal"]
MOUNTS["get_audience_user_list_for_advertiser_lal"] = MOUNTS["get_audience_user_list_for_publisher_lal"]
MOUNTS["estimate_audience_size_for_publisher"] = MOUNTS["estimate_audience_size_for_advertiser"]
MOUNTS["get_audience_user_list_for_advertiser"] = MOUNTS["get_audience_user_list_for_publisher"]


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("debug", [False, True])
def test_container_nodes(pb, version, debug):
    room = compile_created(pb, form(enableDebugMode=debug, **ALL_ON), version)
    by_id = elements(room)
    assert sorted(MOUNTS) == sorted(containers(ids(room)))
    for name, inputs in MOUNTS.items():
        ingestion = name.startswith("ingest_")
        script_file = "ingest.py" if ingestion else "view.py" if name.endswith("_publisher") and \
            name.startswith("get_audiences") else "run.py"
        script_node = name + ("_script" if ingestion else "_script.py")
        own = [(script_file, script_node)] + inputs
        assert mounts(pb, by_id[name]) == own, name
        # The audiences are ingested once their validation has passed.
        extra = ["audiences_validation_check"] if name == "ingest_audiences" else []
        assert list(branch(by_id[name]).dependencies) == [d for _, d in own] + extra, name
        config = image(pb, by_id[name])
        assert list(config.command) == ["python3", "/input/" + script_file]
        assert config.output_path == "/output"
        assert config.enable_logs_on_error is config.enable_logs_on_success is debug
        assert not config.HasField("minimum_container_memory_size")
        assert not by_id[name].ComputeNode.HasField("rate_limiting")
        assert branch(by_id[name]).attestation_specification_id == "attestation_specification-python"
        assert branch(by_id[name]).protocol.version == 7
        assert branch(by_id[script_node]).attestation_specification_id == "attestation_specification-driver"
        assert branch(by_id[script_node]).protocol.version == 3
    # The ingestion report copies the audiences' report and always keeps its logs.
    report = image(pb, by_id["ingest_audiences_report"])
    assert list(report.command) == ["cp", "/input/upstream/report.json", "/output/report.json"]
    assert mounts(pb, by_id["ingest_audiences_report"]) == [("upstream", "ingest_audiences")]
    assert report.enable_logs_on_error and report.enable_logs_on_success
    # Both triggers carry the same script.
    assert static_content(pb, by_id["run_create_audience_user_list_script.py"]) == (
        static_content(pb, by_id["run_create_audience_user_list_lal_script.py"]))


@pytest.mark.parametrize("version", VERSIONS)
def test_lookalike_lists_mount_the_overlap_only_with_audiences_of_their_own(pb, version):
    def count(document):
        room = compile_document(pb, document)
        return len(mounts(pb, elements(room)["get_audience_user_list_for_publisher_lal"]))

    def document(**switches):
        return create(form(enableLookalikeAudiences=True, **switches), version)
    assert count(document()) == 6
    assert count(document(enableRemarketing=True)) == count(document(enableRuleBasedAudiences=True)) == 7
    # A feature name must match as a whole.
    lower = document()
    lower["v0"]["features"].append("enable_remarketing")
    assert count(lower) == 6


@pytest.mark.parametrize("version", VERSIONS)
def test_datasets_configuration_and_room(pb, version):
    room = compile_created(pb, form(enableInsights=True, modelEvaluation=MODEL_EVALUATION,
                                    rateLimitPublishDataWindowSeconds=3600,
                                    rateLimitPublishDataNumPerWindow=0), version)
    by_id = elements(room)
    leaves = ["audiences", "matching", "segments", "demographics", "embeddings", "audiences.json"]
    assert {name: by_id[name].ComputeNode.Leaf.is_required for name in leaves} == {
        "audiences": True, "matching": True, "segments": False, "demographics": False,
        "embeddings": False, "audiences.json": False}
    for name in leaves[:-1]:
        window = by_id[name].ComputeNode.rate_limiting.Window
        assert (window.time_window_seconds, window.num_max_executions) == (3600, 0), name
    assert not by_id["audiences.json"].ComputeNode.HasField("rate_limiting")
    unlimited = elements(compile_created(pb, form(enableRateLimitingOnPublishDataset=False,
                                                  enableRemarketing=True), version))
    assert not any(unlimited[name].ComputeNode.HasField("rate_limiting")
                   for name in leaves + ["generate_audience.json", "lal_audience.json"])
    assert unlimited["generate_audience.json"].ComputeNode.Parameter.is_required
    # The stored model evaluation is written whatever the features say.
    assert json.loads(static_content(pb, by_id["config.json"])) == {
        "modelEvaluation": MODEL_EVALUATION, "enableDebugMode": False, "enableRemarketing": False,
        "enableInsights": True, "enableLookalikeAudiences": False,
        "enableHideAbsoluteAudienceSizes": False, "enableRuleBasedAudiences": False}
    assert static_content(pb, by_id["vx_media_dcr"])[:2] == b"\x1f\x8b"
    assert room.description == room.name == "Audience room"
    pem = by_id["authentication_method"].AuthenticationMethod.vx_pki.root_certificate_pem
    assert pem == b"-----BEGIN CERTIFICATE-----\nroot\n"
    assert not quality_member(room)


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("changes,column_format", [
    ({}, "STRING"),
    ({"matchingIdFormat": "EMAIL"}, "EMAIL"),
    ({"matchingIdFormat": "EMAIL", "hashMatchingIdWith": "SHA256_HEX"}, "HASH_SHA256_HEX"),
])
def test_audiences_validation(pb, version, changes, column_format):
    by_id = elements(compile_created(pb, form(**changes), version))
    config = json.loads(static_content(pb, by_id["audiences_validation_config"]))
    assert config["version"] == "v0"
    columns = config["config"]["columns"]
    assert [(c["name"], c["formatType"], c["allowNull"]) for c in columns] == [
        ("matching_id", column_format, False), ("audience_type", "STRING", False)]
    # No table rule: repeated (matching id, audience type) pairs pass.
    assert config["config"]["table"] == {}


def expected_groups(lookalike=False, insights=False, remarketing=False, rule_based=False, download=False,
                    data_partner=False, model_evaluation=False, debug=False, containers=()):
    rows = block2(containers) if debug else []
    rows += [(ROOM, "APOGD"), (STATUS, "APG"), (PUBLISHED, "APOGD"),
             *both("compute_overlap_statistics", "APOGD"),
             *[(edit(leaf), "P") for leaf in ("matching", "segments", "demographics", "embeddings")],
             (AUDIT, "APOGD")]
    rows += [(DEV, "APG" if download else "P")]
    owner = "D" if data_partner else "A"
    rows += [*both("ingest_audiences_report", owner), *both("audiences_validation_report", owner),
             (edit("audiences"), owner)]
    return rows + feature_blocks(lookalike, insights, remarketing, rule_based, download, model_evaluation,
                                 debug)


@pytest.mark.parametrize("version", VERSIONS)
@pytest.mark.parametrize("flags,switches", CASES)
def test_role_lists(pb, version, flags, switches):
    room = compile_created(pb, form(**switches), version)
    rows = expected_groups(**flags)
    by_id = check_role_lists(room, rows, flags)
    quality = quality_member(room)
    if flags.get("model_evaluation") and flags.get("lookalike"):
        assert grants(by_id[quality[0]]) == for_role(rows, "M")
    else:
        assert quality == [] and not for_role(rows, "M")


@pytest.mark.parametrize("version", VERSIONS)
def test_debug_grants_cover_every_container(pb, version):
    switches = {"enableLookalikeAudiences": True, "modelEvaluation": MODEL_EVALUATION}
    room = compile_created(pb, form(enableDebugMode=True, **switches), version)
    by_id = elements(room)
    made = containers(HEAD + LOOKALIKE + AUDIENCES + MODEL_QUALITY)
    rows = expected_groups(lookalike=True, model_evaluation=True, debug=True, containers=made)
    for role in "APOG":
        assert grants(by_id[ROLES[role]]) == for_role(rows, role), role
    (quality,) = quality_member(room)
    assert grants(by_id[quality]) == for_role(rows, "M")


@pytest.mark.parametrize("version", VERSIONS)
def test_participants_and_role_checks(pb, version):
    cases = [
        (form(advertiserEmails=[], mainPublisherEmail="y@x.com"),
         "User adv@x.com is set as the main advertiser, however is not listed in the advertiser list []"),
        (form(advertiserEmails=["a@x.com", 'q"b@x.com'], mainPublisherEmail="y@x.com"),
         ('User adv@x.com is set as the main advertiser, however is not listed in the advertiser list '
          '["a@x.com", "q\\"b@x.com"]')),
        (form(mainAdvertiserEmail="ADV@x.com"), "is set as the main advertiser"),
        (form(publisherEmails=["p@x.com"]),
         'User pub@x.com is set as the main publisher, however is not listed in the publisher list'
         ' ["p@x.com"]'),
        (form(agencyEmails=["obs@x.com"]), "User obs@x.com cannot have multiple roles"),
        (form(enableDataPartner=True, dataPartnerEmails=None), "Data partner emails not provided"),
        # The enclaves are decoded before any role is checked, the driver's first.
        (form(driverEnclaveSpecification={"id": "driver", "attestationProtoBase64": "A",
                                          "workerProtocol": 3}, advertiserEmails=[]),
         "Failed to decode attestation specification: Encoded text cannot have a 6-bit remainder."),
    ]
    for record, message in cases:
        with pytest.raises(OSError) as error:
            compile_created(pb, record, version)
        assert message in str(error.value), message
    # Not a length-delimited attestation specification: the decode error.
    undecodable = base64.b64encode(b"\x05").decode()
    with pytest.raises(OSError) as error:
        compile_created(pb, form(pythonEnclaveSpecification={
            "id": "python", "attestationProtoBase64": undecodable, "workerProtocol": 7}), version)
    assert str(error.value).endswith("DCR: failed to decode Protobuf message: buffer underflow")

    # A repeated address gives repeated participants; a data partner may
    # advertise too; without the feature the data partners are ignored.
    room = compile_created(pb, form(agencyEmails=["agy@x.com", "agy@x.com"], enableDataPartner=True,
                                    dataPartnerEmails=["adv@x.com"]), version)
    members = [i for i in ids(room) if i.startswith("permission_")]
    assert members == ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
                       "permission_observer_obs@x.com", "permission_agency_agy@x.com",
                       "permission_agency_agy@x.com", "permission_data_partner_adv@x.com"]
    without = compile_created(pb, form(dataPartnerEmails=["dp@x.com"]), version)
    assert not [i for i in ids(without) if i.startswith("permission_data_partner_")]


def test_v0_differs_from_v1_in_the_retrieval_scripts_only(pb):
    zero = compile_created(pb, form(**ALL_ON), "v0")
    one = compile_created(pb, form(**ALL_ON), "v1")
    assert ids(zero) == ids(one)
    different = [a.id for a, b in zip(zero.initial_configuration.elements,
                                      one.initial_configuration.elements) if a != b]
    assert different == [name + "_script.py" for name in (
        "get_audience_user_list_for_publisher_lal", "get_audience_user_list_for_advertiser_lal",
        "get_audience_user_list_for_publisher", "get_audience_user_list_for_advertiser")]


@pytest.mark.parametrize("version", VERSIONS)
def test_stored_record_compiles_as_written(pb, version):
    # The room compiles from its stored record as it stands, and upgraded to
    # v6 it compiles there with the same features.
    document = create(form(enableLookalikeAudiences=True), version)
    assert list(document["v0"]["compute"]) == [version]
    assert "ingest_matching" in elements(compile_document(pb, document))
    upgraded = json.loads(m.upgrade_ab_media_dcr_to_latest(json.dumps(document)))
    assert list(upgraded["v0"]["compute"]) == ["v6"]
    assert upgraded["v0"]["features"] == document["v0"]["features"]
    assert "ingest_matching" not in elements(compile_document(pb, upgraded))


CORPUS = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "audience_builder_corpus"


@pytest.mark.parametrize("path", sorted(CORPUS.glob("room_*.json")), ids=lambda p: p.name)
def test_fuzz_corpus_rooms_compile(pb, path):
    # The fuzz target's seeds stay rooms that compile, of every version that has one.
    document = json.loads(path.read_text())
    (record,) = document["v0"]["compute"].values()
    assert compile_document(pb, document).id == record["id"]
