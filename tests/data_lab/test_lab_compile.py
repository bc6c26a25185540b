"""Data labs v7 to v10 compiled: the element list, the validation pipelines,
the statistics computation and its configuration, the authentication method
and the publisher's permissions, for every combination of creation flags."""

import io
import itertools
import json
import tarfile

import pytest

import _tzr_py as m
from lab_documents import (DRIVER, PYTHON, branch, compile_lab, create, dataset, elements, ids, image,
                           lab, mounts, publisher_grants, record, static_content, supported, text)
from room_helpers import check_output_independent_of_earlier_compiles

DATASETS = ["matching", "segments", "demographics", "embeddings"]
ROOM_ENV = "__validation_python_env"
ENV_SUFFIXES = ["_env_creation_script", "_env_requirements", "_env_create", "_env_report",
                "_env_activation_script"]
PIPELINE_SUFFIXES = ["_validation_args", "_validation_config", "_validation", "_validation_log",
                     "_validation_report", "_validation_check"]
STATISTICS = "publisher_data_statistics"
PUBLISHER = "permission_publisher_pub@x.com"


def environment(version, n):
    return n + "_validation" if version == 7 else ROOM_ENV


def expected_ids(version, present):
    out = ["vx_media_dcr", "attestation_specification-driver", "attestation_specification-python"]
    for i, n in enumerate(present):
        out.append(n)
        if version == 7 or i == 0:
            out += [environment(version, n) + s for s in ENV_SUFFIXES]
        if i == 0:
            out += ["__validation_script", "__validation_check"]
        out += [n + s for s in PIPELINE_SUFFIXES]
    return out + [STATISTICS + "_script", "data_lab_config", STATISTICS, "authentication_method", PUBLISHER]


def expected_grants(version, present):
    out = []
    for n in present:
        report = environment(version, n) + "_env_report"
        out += [("LeafCrudPermission", n), ("ExecuteComputePermission", n),
                ("ExecuteComputePermission", report), ("RetrieveComputeResultPermission", report)]
        for suffix in ("_validation_check", "_validation_report", "_validation_log"):
            out += [("ExecuteComputePermission", n + suffix), ("RetrieveComputeResultPermission", n + suffix)]
    return out + [("ExecuteComputePermission", STATISTICS), ("RetrieveComputeResultPermission", STATISTICS),
                  ("UpdateDataRoomStatusPermission",), ("RetrieveDataRoomPermission",),
                  ("RetrieveAuditLogPermission",)]


def validation_args(pb, room, n):
    return json.loads(static_content(pb, elements(room)[n + "_validation_args"]))


FLAGS = list(itertools.product([False, True], repeat=5))


@pytest.mark.parametrize("version", [7, 8, 9, 10])
def test_every_flag_combination_compiles_to_the_parts_graph(pb, version):
    for segments, demographics, embeddings, force, drop in FLAGS:
        created = create(version, hasSegments=segments, hasDemographics=demographics,
                         hasEmbeddings=embeddings, forceSparkValidation=force, dropInvalidRows=drop)
        room = compile_lab(pb, created)
        present = [n for n, on in zip(DATASETS, [True, segments, demographics, embeddings]) if on]
        assert ids(room) == expected_ids(version, present)
        member, grants = publisher_grants(room)
        assert member.id == PUBLISHER and member.UserPermission.email == "pub@x.com"
        assert member.UserPermission.authentication_method_id == "authentication_method"
        assert grants == expected_grants(version, present)
        for n in present:
            assert validation_args(pb, room, n) == {
                "should_write_parquet": True, "force_spark_validation": force,
                "should_drop_invalid_rows": drop and n != "embeddings"}
        statistics = elements(room)[STATISTICS]
        assert mounts(pb, statistics) == [
            ("publisher_data_statistics.py", STATISTICS + "_script"),
            ("datalab_config.json", "data_lab_config"),
            ("vx_media_dcr.tar.gz", "vx_media_dcr")] + [(n, n + "_validation") for n in present]
        assert list(branch(statistics).dependencies) == (
            ["data_lab_config", STATISTICS + "_script", "vx_media_dcr"]
            + [n + "_validation" for n in present] + [n + "_validation_check" for n in present])


def test_room_envelope_and_node_shapes(pb):
    room = compile_lab(pb, create(10, hasSegments=False))
    assert (room.id, room.name, room.description) == ("lab-1", "Publisher lab", "Publisher lab")
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert len(ids(room)) == 22
    by_id = elements(room)
    for node in ("vx_media_dcr", STATISTICS + "_script", "data_lab_config"):
        node_branch = branch(by_id[node])
        assert by_id[node].ComputeNode.node_name == node
        assert (node_branch.output_format, node_branch.protocol.version, list(node_branch.dependencies),
                node_branch.attestation_specification_id) == (0, 3, [], "attestation_specification-driver")
    statistics = by_id[STATISTICS]
    assert (branch(statistics).output_format, branch(statistics).protocol.version,
            branch(statistics).attestation_specification_id) == (1, 7, "attestation_specification-python")
    assert not statistics.ComputeNode.HasField("rate_limiting")
    settings = image(pb, statistics)
    assert list(settings.command) == ["python3", "/input/publisher_data_statistics.py"]
    assert settings.output_path == "/output"
    assert settings.enable_logs_on_error and settings.enable_logs_on_success
    for field in ("minimum_container_memory_size", "extra_chunk_cache_size_to_available_memory_ratio",
                  "network_access"):
        assert not settings.HasField(field)
    leaf = by_id["matching"].ComputeNode
    assert leaf.WhichOneof("node") == "Leaf" and leaf.Leaf.is_required and not leaf.HasField("rate_limiting")
    method = by_id["authentication_method"].AuthenticationMethod
    assert method.vx_pki.root_certificate_pem == b"-----BEGIN CERTIFICATE-----\nroot\n"
    assert not method.HasField("personal_pki") and not method.HasField("dcr_secret")


@pytest.mark.parametrize("present,config", [
    (["matching"], {"dataset_users": {"path": "/input/matching/dataset.parquet"}, "dataset_segments": None,
                    "dataset_demographics": None, "dataset_embeddings": None}),
    (DATASETS, {"dataset_users": {"path": "/input/matching/dataset.parquet"},
                "dataset_segments": {"path": "/input/segments/dataset.parquet"},
                "dataset_demographics": {"path": "/input/demographics/dataset.parquet"},
                "dataset_embeddings": {"path": "/input/embeddings/dataset.parquet"}}),
])
def test_lab_configuration_file(pb, present, config):
    on = [n in present for n in DATASETS[1:]]
    room = compile_lab(pb, create(8, hasSegments=on[0], hasDemographics=on[1], hasEmbeddings=on[2]))
    content = static_content(pb, elements(room)["data_lab_config"])
    assert content == json.dumps(config, separators=(",", ":")).encode()


def test_validation_configurations_follow_the_record(pb):
    room = compile_lab(pb, lab({"v9": record(numEmbeddings=2, matchingIdFormat="EMAIL",
                                             matchingIdHashingAlgorithm="SHA256_HEX")},
                               optional=[dataset("EMBEDDINGS_DATA"), dataset("DEMOGRAPHICS_DATA")]))
    by_id = elements(room)

    def columns(n):
        config = json.loads(static_content(pb, by_id[n + "_validation_config"]))
        return [(c["name"], c["formatType"]) for c in config["config"]["columns"]]

    # Hashed matching ids are validated as hashes.
    assert columns("matching") == [("user_id", "STRING"), ("matching_id", "HASH_SHA256_HEX")]
    assert [name for name, _ in columns("embeddings")] == ["user_id", "scope", "e0", "e1"]
    assert [name for name, _ in columns("demographics")] == ["user_id", "age", "gender"]
    room = compile_lab(pb, lab({"v9": record(numEmbeddings=0)}, optional=[dataset("EMBEDDINGS_DATA")]))
    config = json.loads(static_content(pb, elements(room)["embeddings_validation_config"]))
    assert [c["name"] for c in config["config"]["columns"]] == ["user_id", "scope"]


@pytest.mark.parametrize("optional,required,present", [
    # Datasets come in their fixed order whatever the order of the flags.
    ([dataset("EMBEDDINGS_DATA"), dataset("SEGMENTS_DATA")], [], ["matching", "segments", "embeddings"]),
    ([], [dataset("DEMOGRAPHICS_DATA")], ["matching", "demographics"]),
    ([supported("SEGMENTS_DATA"), {"name": "EMBEDDINGS_DATA", "details": {"type": "PROPERTY", "value": "x"}}],
     [], ["matching"]),
    ([{"name": "SEGMENTS_DATA", "details": {"type": "OTHER"}}, dataset("segments_data")], [], ["matching"]),
])
def test_provided_flags_decide_the_datasets(pb, optional, required, present):
    room = compile_lab(pb, lab({"v10": record()}, optional=optional, required=required))
    assert [n for n in DATASETS if n in ids(room)] == present
    assert mounts(pb, elements(room)[STATISTICS])[3:] == [(n, n + "_validation") for n in present]


@pytest.mark.parametrize("features,force,drop", [
    ([], False, False),
    (["DROP_INVALID_ROWS", "DROP_INVALID_ROWS"], False, True),
    (["FORCE_SPARK_VALIDATION"], True, False),
    (["drop_invalid_rows", "DROP_INVALID_ROWS ", "FORCE_SPARK_VALIDATION\n"], False, False),
])
def test_stored_features_switch_the_pipelines(pb, features, force, drop):
    room = compile_lab(pb, lab({"v7": record()}, features=features,
                               optional=[dataset("SEGMENTS_DATA"), dataset("EMBEDDINGS_DATA")]))
    for n in ("matching", "segments", "embeddings"):
        assert validation_args(pb, room, n) == {"should_write_parquet": True, "force_spark_validation": force,
                                                "should_drop_invalid_rows": drop and n != "embeddings"}


def test_versions_differ_only_in_their_validation_pipelines(pb):
    rooms = {v: compile_lab(pb, create(v, hasDemographics=True)) for v in (7, 8, 9, 10)}
    shared = ["vx_media_dcr", STATISTICS + "_script", "data_lab_config", STATISTICS, "authentication_method"]
    for node in shared:
        contents = {elements(room)[node].SerializeToString() for room in rooms.values()}
        assert len(contents) == 1, node
    requirements = {v: static_content(pb, elements(room)[environment(v, "matching") + "_env_requirements"])
                    for v, room in rooms.items()}
    assert requirements == {7: b"vx_validation==0.1.1-rc2\n", 8: b"vx_validation==0.1.2\n",
                            9: b"vx_validation==0.1.3", 10: b"vx_validation==0.1.4"}


def test_shipped_package_and_statistics_script(pb):
    room = compile_lab(pb, create(7))
    archive = static_content(pb, elements(room)["vx_media_dcr"])
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        names = tar.getnames()
    for module in ("__init__", "common/config", "spark/utils", "common/timing", "common/logger",
                   "data_lab/__init__"):
        assert f"vx_media_dcr/{module}.py" in names
    script = static_content(pb, elements(room)[STATISTICS + "_script"]).decode()
    compile(script, "publisher_data_statistics.py", "exec")
    for needle in ("/input/vx_media_dcr.tar.gz", "PDS_CONFIG_PATH", "PDS_RESULT_PATH", "compute_statistics"):
        assert needle in script


def test_publisher_and_name_are_copied_unchecked(pb):
    room = compile_lab(pb, lab({"v8": record(publisherEmail="", name="",
                                             authenticationRootCertificatePem="")}))
    assert (room.name, room.description) == ("", "")
    member, _ = publisher_grants(room)
    assert (member.id, member.UserPermission.email) == ("permission_publisher_", "")
    assert elements(room)["authentication_method"].AuthenticationMethod.vx_pki.root_certificate_pem == b""


ATTESTATION_ERRORS = [
    (dict(driverEnclaveSpecification=dict(DRIVER, attestationProtoBase64="!AAA")),
     "Failed to decode attestation specification: Invalid byte 33, offset 0."),
    # The python specification is decoded only after the driver's.
    (dict(driverEnclaveSpecification=dict(DRIVER, attestationProtoBase64="!AAA"),
          pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="%AAA")),
     "Failed to decode attestation specification: Invalid byte 33, offset 0."),
    (dict(pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="%AAA")),
     "Failed to decode attestation specification: Invalid byte 37, offset 0."),
    (dict(pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="BQ==")),
     "failed to decode Protobuf message: "),
]


@pytest.mark.parametrize("changes,error", ATTESTATION_ERRORS)
def test_attestation_errors(changes, error):
    with pytest.raises(OSError) as info:
        m.compile_data_lab_serialized(text(lab({"v10": record(**changes)})))
    assert info.value.args[0].startswith("Failed to compile DataLab: " + error), info.value.args[0]


def test_compiled_bytes_are_deterministic():
    document = text(create(9, hasEmbeddings=True))
    assert m.compile_data_lab_serialized(document) == m.compile_data_lab_serialized(document)


def test_output_does_not_depend_on_the_labs_compiled_before():
    # An attestation that fails to decode, and a lab long enough for longer
    # lengths than the others.
    texts = {
        "v0": text(create(0)),
        "v10, every dataset": text(create(10, hasDemographics=True, hasEmbeddings=True)),
        "long certificate": text(create(10, authenticationRootCertificatePem="x" * (3 << 20))),
    }
    broken_python = dict(PYTHON, attestationProtoBase64="%AAA")
    failing = text(lab({"v10": record(pythonEnclaveSpecification=broken_python)}))
    first = check_output_independent_of_earlier_compiles(
        m.compile_data_lab_serialized, texts, failing, "Failed to decode attestation specification")
    assert len(first["long certificate"]) > 2**21
