"""Data labs v0 to v6 compiled: the element list and the publisher's
permissions for every combination of provided datasets, the validation
generation each version runs (with forced Spark from v4 on), the statistics
computation with its configuration file, and what distinguishes neighbouring
versions."""

import itertools
import json

import pytest

import _tzr_py as m
from lab_documents import (DRIVER, PYTHON, branch, compile_lab, create, dataset, elements, ids, image,
                           lab, mounts, publisher_grants, record, static_content, supported, text)

KINDS = ["users", "segments", "demographics", "embeddings"]
FLAGS = {"segments": "SEGMENTS_DATA", "demographics": "DEMOGRAPHICS_DATA", "embeddings": "EMBEDDINGS_DATA"}
STATISTICS = "publisher_data_statistics"
PUBLISHER = "permission_publisher_pub@x.com"
WITH_PACKAGE = [3, 4, 5, 6]


def node(kind):
    return "dataset_" + kind


def pipeline(version):
    """The per-dataset validation nodes of the version's generation."""
    if version in WITH_PACKAGE:
        return ["_validation_config", "_validation", "_validation_log", "_validation_report",
                "_validation_check"]
    return ["_validation_config", "_validation", "_validation_report", "_validation_check"]


def expected_ids(version, present):
    out = ["vx_media_dcr"] if version in WITH_PACKAGE else []
    out += ["attestation_specification-driver", "attestation_specification-python"]
    for i, n in enumerate(present):
        out.append(n)
        if i == 0:
            out += ["__validation_script", "__validation_check"]
        out += [n + s for s in pipeline(version)]
    return out + [STATISTICS + "_script", "data_lab_config", STATISTICS, "authentication_method", PUBLISHER]


def expected_grants(version, present):
    readable = ["_validation_check", "_validation_report"]
    if version in WITH_PACKAGE:
        readable.append("_validation_log")
    out = []
    for n in present:
        out += [("LeafCrudPermission", n), ("ExecuteComputePermission", n)]
        for suffix in readable:
            out += [("ExecuteComputePermission", n + suffix), ("RetrieveComputeResultPermission", n + suffix)]
    return out + [("ExecuteComputePermission", STATISTICS), ("RetrieveComputeResultPermission", STATISTICS),
                  ("UpdateDataRoomStatusPermission",), ("RetrieveDataRoomPermission",),
                  ("RetrieveAuditLogPermission",)]


def present_datasets(version, segments, demographics, embeddings):
    # Labs before v2 always have segments.
    on = [True, segments or version < 2, demographics, embeddings]
    return [node(k) for k, flag in zip(KINDS, on) if flag]


def created(version, segments=True, demographics=False, embeddings=False, **changes):
    if version >= 2:
        changes["hasSegments"] = segments
    return create(version, hasDemographics=demographics, hasEmbeddings=embeddings, **changes)


@pytest.mark.parametrize("version", range(7))
def test_every_dataset_combination_compiles_to_its_graph(pb, version):
    for segments, demographics, embeddings in itertools.product([False, True], repeat=3):
        room = compile_lab(pb, created(version, segments, demographics, embeddings))
        present = present_datasets(version, segments, demographics, embeddings)
        assert ids(room) == expected_ids(version, present)
        member, grants = publisher_grants(room)
        assert (member.id, member.UserPermission.email) == (PUBLISHER, "pub@x.com")
        assert member.UserPermission.authentication_method_id == "authentication_method"
        assert grants == expected_grants(version, present)
        statistics = elements(room)[STATISTICS]
        package = [("vx_media_dcr.tar.gz", "vx_media_dcr")] if version in WITH_PACKAGE else []
        assert mounts(pb, statistics) == [
            ("publisher_data_statistics.py", STATISTICS + "_script"),
            ("datalab_config.json", "data_lab_config")] + package + [(n, n + "_validation") for n in present]
        assert list(branch(statistics).dependencies) == (
            ["data_lab_config", STATISTICS + "_script"] + [p for _, p in package]
            + [n + "_validation" for n in present] + [n + "_validation_check" for n in present])


# (version, provided datasets, elements, permissions, mounts, dependencies)
COUNTS = [
    (0, [], 19, 17, 4, 6),
    (0, ["DEMOGRAPHICS_DATA", "EMBEDDINGS_DATA"], 29, 29, 6, 10),
    (2, [], 14, 11, 3, 4),
    (3, [], 16, 13, 4, 5),
    (3, ["SEGMENTS_DATA", "DEMOGRAPHICS_DATA", "EMBEDDINGS_DATA"], 34, 37, 7, 11),
]


@pytest.mark.parametrize("version,flags,count,permissions,mount_count,dependency_count", COUNTS)
def test_sizes_of_small_and_full_labs(pb, version, flags, count, permissions, mount_count, dependency_count):
    # Flags in an order of their own: datasets still come in theirs.
    room = compile_lab(pb, lab({f"v{version}": record()}, optional=[dataset(f) for f in reversed(flags)]))
    assert len(ids(room)) == count
    assert len(publisher_grants(room)[1]) == permissions
    statistics = elements(room)[STATISTICS]
    assert (len(mounts(pb, statistics)),
            len(branch(statistics).dependencies)) == (mount_count, dependency_count)


def config_of(pb, room):
    return static_content(pb, elements(room)["data_lab_config"]).decode()


def folder(kind):
    return {"path": "/input/dataset_" + kind}


def parquet(kind):
    return {"path": f"/input/dataset_{kind}/dataset.parquet"}


def compact(value):
    return json.dumps(value, separators=(",", ":"))


CONFIG_FILES = [
    # Before v3 the file names the present datasets' folders, absent ones left out.
    (0, [], {"dataset_users": folder("users"), "dataset_segments": folder("segments")}),
    (1, ["EMBEDDINGS_DATA"], {"dataset_users": folder("users"), "dataset_segments": folder("segments"),
                              "dataset_embeddings": folder("embeddings")}),
    (2, [], {"dataset_users": folder("users")}),
    (2, ["SEGMENTS_DATA"], {"dataset_users": folder("users"), "dataset_segments": folder("segments")}),
    (2, ["DEMOGRAPHICS_DATA", "SEGMENTS_DATA"],
     {"dataset_users": folder("users"), "dataset_segments": folder("segments"),
      "dataset_demographics": folder("demographics")}),
] + [
    # From v3 on every key is written, null for an absent dataset.
    (version, ["EMBEDDINGS_DATA"], {"dataset_users": parquet("users"), "dataset_segments": None,
                                    "dataset_demographics": None,
                                    "dataset_embeddings": parquet("embeddings")})
    for version in WITH_PACKAGE
] + [
    (3, ["SEGMENTS_DATA"], {"dataset_users": parquet("users"), "dataset_segments": parquet("segments"),
                            "dataset_demographics": None, "dataset_embeddings": None}),
]


@pytest.mark.parametrize("version,flags,expected", CONFIG_FILES)
def test_lab_configuration_file(pb, version, flags, expected):
    room = compile_lab(pb, lab({f"v{version}": record()}, optional=[dataset(f) for f in flags]))
    assert config_of(pb, room) == compact(expected)


def test_v6_configuration_text_is_the_documented_one(pb):
    room = compile_lab(pb, lab({"v6": record()}, required=[dataset("EMBEDDINGS_DATA")]))
    assert config_of(pb, room) == (
        '{"dataset_users":{"path":"/input/dataset_users/dataset.parquet"},"dataset_segments":null,'
        '"dataset_demographics":null,"dataset_embeddings":{"path":"/input/dataset_embeddings/dataset.parquet"}}')


def validation_config(pb, room, n):
    return json.loads(static_content(pb, elements(room)[n + "_validation_config"]))["config"]


@pytest.mark.parametrize("version,keys", [(0, [{"columns": [0]}, {"columns": [1]}])]
                         + [(v, [{"columns": [0, 1]}]) for v in range(1, 7)])
def test_matching_dataset_uniqueness(pb, version, keys):
    room = compile_lab(pb, lab({f"v{version}": record(matchingIdFormat="PHONE_NUMBER_E164")}))
    config = validation_config(pb, room, "dataset_users")
    assert config["table"] == {"uniqueness": {"uniqueKeys": keys}}
    assert [(c["name"], c["formatType"], c["allowNull"]) for c in config["columns"]] == [
        ("user_id", "STRING", False), ("matching_id", "PHONE_NUMBER_E164", False)]


@pytest.mark.parametrize("version", range(7))
def test_dataset_validation_rules(pb, version):
    room = compile_lab(pb,
                       lab({f"v{version}": record(numEmbeddings=2, matchingIdHashingAlgorithm="SHA256_HEX")},
                               optional=[dataset(f) for f in FLAGS.values()]))

    def columns(kind):
        config = validation_config(pb, room, node(kind))
        return [(c["name"], c["formatType"], c["allowNull"]) for c in config["columns"]], config["table"]

    # Hashed matching ids are validated as hashes whatever the format says.
    assert columns("users")[0][1] == ("matching_id", "HASH_SHA256_HEX", False)
    assert columns("segments") == ([("user_id", "STRING", False), ("segment", "STRING", False)],
                                   {"uniqueness": {"uniqueKeys": [{"columns": [0, 1]}]}})
    assert columns("demographics") == ([("user_id", "STRING", False), ("age", "STRING", True),
                                        ("gender", "STRING", True)],
                                       {"uniqueness": {"uniqueKeys": [{"columns": [0]}]}})
    assert columns("embeddings") == ([("user_id", "STRING", False), ("scope", "STRING", True),
                                      ("e0", "FLOAT", True), ("e1", "FLOAT", True)],
                                     {"uniqueness": {"uniqueKeys": [{"columns": [0, 1]}]}})
    room = compile_lab(pb,
                       lab({f"v{version}": record(numEmbeddings=0)}, optional=[dataset("EMBEDDINGS_DATA")]))
    assert [c["name"] for c in validation_config(pb, room,
                                                 "dataset_embeddings")["columns"]] == ["user_id", "scope"]


def validation_command(pb, room, n):
    return list(image(pb, elements(room)[n + "_validation"]).command)


@pytest.mark.parametrize("version", range(7))
@pytest.mark.parametrize("features,forced", [
    (["FORCE_SPARK_VALIDATION"], True),
    (["force_spark_validation", "FORCE_SPARK_VALIDATION ", "DROP_INVALID_ROWS"], False),
    ([], False),
])
def test_forced_spark_from_v4_on(pb, version, features, forced):
    room = compile_lab(pb, lab({f"v{version}": record()}, features=features,
                               optional=[dataset("SEGMENTS_DATA"), dataset("EMBEDDINGS_DATA")]))
    plain = compile_lab(pb, lab({f"v{version}": record()},
                                optional=[dataset("SEGMENTS_DATA"), dataset("EMBEDDINGS_DATA")]))
    for n in ("dataset_users", "dataset_segments", "dataset_embeddings"):
        command = validation_command(pb, room, n)
        assert (command[-1] == "--force-spark") == (forced and version >= 4), command
        # The flag acts through the validation command only.
        unforced = command[:-1] if command[-1] == "--force-spark" else command
        assert unforced == validation_command(pb, plain, n)
    if not (forced and version >= 4):
        assert room == plain


def test_feature_lists_do_not_change_labs_before_v4(pb):
    for version in range(4):
        rooms = {compile_lab(pb, lab({f"v{version}": record()}, features=features)).SerializeToString()
                 for features in ([], ["FORCE_SPARK_VALIDATION", "DROP_INVALID_ROWS", "X"])}
        assert len(rooms) == 1, version


def contents(pb, room):
    return {e.id: e.SerializeToString() for e in room.initial_configuration.elements}


def differing(pb, first, second):
    a, b = contents(pb, first), contents(pb, second)
    assert list(a) == list(b)
    return sorted(k for k in a if a[k] != b[k])


def test_neighbouring_versions_differ_where_they_should(pb):
    flags = [dataset("DEMOGRAPHICS_DATA")]
    room = {v: compile_lab(pb, lab({f"v{v}": record()}, optional=flags + ([dataset("SEGMENTS_DATA")] if v >= 2
                                                                           else []))) for v in range(7)}
    # v1: the matching rule and the statistics script.
    assert differing(pb, room[0], room[1]) == ["dataset_users_validation_config", STATISTICS + "_script"]
    # v2: the statistics script only (with segments provided).
    assert differing(pb, room[1], room[2]) == [STATISTICS + "_script"]
    # v4: the validation generation (its runner); v5: the runner, the script.
    assert differing(pb, room[3], room[4]) == ["__validation_script"]
    assert differing(pb, room[4], room[5]) == ["__validation_script", STATISTICS + "_script"]
    assert differing(pb, room[5], room[6]) == []
    # The validation runner of v0 to v2 is one generation's.
    runner = {static_content(pb, elements(room[v])["__validation_script"]) for v in range(3)}
    assert len(runner) == 1


def test_statistics_scripts_and_package(pb):
    scripts = {}
    for version in range(8):
        room = compile_lab(pb, lab({f"v{version}": record()}))
        scripts[version] = static_content(pb, elements(room)[STATISTICS + "_script"]).decode()
        compile(scripts[version], f"v{version}.py", "exec")
        if version in WITH_PACKAGE:
            assert static_content(pb, elements(room)["vx_media_dcr"])[:2] == b"\x1f\x8b"
    assert len({scripts[0], scripts[1], scripts[2], scripts[3]}) == 4
    assert scripts[3] == scripts[4] and scripts[5] == scripts[6] == scripts[7]
    for version in range(3):
        assert f"GENERATION = {version}" in scripts[version] and "read_csv" in scripts[version]
    assert "GENERATION = 3" in scripts[3] and "GENERATION = 5" in scripts[5]


@pytest.mark.parametrize("version", range(7))
def test_room_envelope_and_node_shapes(pb, version):
    room = compile_lab(pb, created(version, demographics=True))
    assert (room.id, room.name, room.description) == ("lab-1", "Publisher lab", "Publisher lab")
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    by_id = elements(room)
    static = [STATISTICS + "_script",
              "data_lab_config"] + (["vx_media_dcr"] if version in WITH_PACKAGE else [])
    for n in static:
        node_branch = branch(by_id[n])
        assert (node_branch.output_format, node_branch.protocol.version, list(node_branch.dependencies),
                node_branch.attestation_specification_id) == (0, 3, [], "attestation_specification-driver")
    statistics = by_id[STATISTICS]
    assert (branch(statistics).output_format, branch(statistics).protocol.version,
            branch(statistics).attestation_specification_id) == (1, 7, "attestation_specification-python")
    settings = image(pb, statistics)
    assert list(settings.command) == ["python3", "/input/publisher_data_statistics.py"]
    assert (settings.output_path, settings.enable_logs_on_error, settings.enable_logs_on_success) == (
        "/output", True, True)
    leaf = by_id["dataset_demographics"].ComputeNode
    assert leaf.Leaf.is_required and not leaf.HasField("rate_limiting")
    method = by_id["authentication_method"].AuthenticationMethod
    assert method.vx_pki.root_certificate_pem == b"-----BEGIN CERTIFICATE-----\nroot\n"
    assert not method.HasField("personal_pki") and not method.HasField("dcr_secret")


@pytest.mark.parametrize("optional,required,present", [
    ([], [dataset("DEMOGRAPHICS_DATA")], ["users", "demographics"]),
    ([supported("SEGMENTS_DATA"), {"name": "EMBEDDINGS_DATA", "details": {"type": "PROPERTY", "value": "x"}}],
     [], ["users"]),
])
@pytest.mark.parametrize("version", [0, 2, 5])
def test_provided_flags_decide_the_datasets(pb, version, optional, required, present):
    room = compile_lab(pb, lab({f"v{version}": record()}, optional=optional, required=required))
    if version < 2:
        present = present[:1] + ["segments"] + present[1:]
    assert [k for k in KINDS if node(k) in ids(room)] == present


ATTESTATION_ERRORS = [
    (dict(driverEnclaveSpecification=dict(DRIVER, attestationProtoBase64="!AAA"),
          pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="%AAA")),
     "Failed to decode attestation specification: Invalid byte 33, offset 0."),
    (dict(pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="%AAA")),
     "Failed to decode attestation specification: Invalid byte 37, offset 0."),
    (dict(pythonEnclaveSpecification=dict(PYTHON, attestationProtoBase64="BQ==")),
     "failed to decode Protobuf message: "),
]


@pytest.mark.parametrize("version", range(7))
@pytest.mark.parametrize("changes,error", ATTESTATION_ERRORS)
def test_attestation_errors(version, changes, error):
    with pytest.raises(OSError) as info:
        m.compile_data_lab_serialized(text(lab({f"v{version}": record(**changes)})))
    assert info.value.args[0].startswith("Failed to compile DataLab: " + error), info.value.args[0]


def test_too_many_embeddings_are_refused(pb):
    with pytest.raises(OSError) as info:
        m.compile_data_lab_serialized(text(lab({"v1": record(numEmbeddings=2**64 - 1)},
                                               optional=[dataset("EMBEDDINGS_DATA")])))
    assert "exceeds the supported maximum" in info.value.args[0]
