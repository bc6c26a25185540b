"""Data science rooms and commits of versions v5 (V2 node model, validation
generation v3) and v6 (the first over the V6 node model): element lists,
grants, the flags that change nothing, commits chained by pins, reading, and
the upgrades v4 to v5 to v6."""

import json

import pytest

import _tzr_py as m
from documents_v6 import (ROOM_ID_HEX, SPEC_IDS, V2_KIND_IDS, V6_KIND_IDS, analyst, commit, configuration,
                          empty_history_pin, every_kind_participants, interactive_room, next_pin, owner,
                          participant, post, preview, raw_leaf, scripting, spec, sql,
                          sqlite, static_room, table,
                          text, v2_kind_nodes, v6_kind_nodes)
from test_commits_v9_v13 import basic, grants, modifications, on, summary
from test_rooms_v0_v1 import BASIC, branch, container, elements_of, static_content

VERSIONS = ["v5", "v6"]
PARTICIPANT_IDS = ["authentication_method", "participant_owner@x", "participant_analyst@x",
                   "participant_manager@x"]


@pytest.fixture(params=VERSIONS)
def version(request):
    return request.param


def length_delimited(message):
    size, prefix = len(message), bytearray()
    while size >= 0x80:
        prefix.append(size & 0x7F | 0x80)
        size >>= 7
    prefix.append(size)
    return bytes(prefix) + message


def kind_nodes(version):
    return v2_kind_nodes() if version == "v5" else v6_kind_nodes()


def kind_ids(version):
    return V2_KIND_IDS if version == "v5" else V6_KIND_IDS


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def every_kind_room(version, **flags):
    return static_room(version,
                       configuration(version, kind_nodes(version), every_kind_participants(), **flags))


def test_every_node_kind_compiles_and_verifies(pb, version):
    output = compile_room(every_kind_room(version))
    room, elements, ids = elements_of(pb, output)
    assert ids == SPEC_IDS + kind_ids(version) + PARTICIPANT_IDS
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert output.commits == []
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()

    # One element moved: the recompiled room no longer matches.
    moved = room.initial_configuration.elements
    first = moved[0].__deepcopy__()
    del moved[0]
    moved.append(first)
    with pytest.raises(OSError) as info:
        m.verify_data_room(length_delimited(room.SerializeToString()), [], output.high_level)
    assert info.value.args[0].startswith("Failed to verify: Expected: (DataRoom {")
    assert " but got: (DataRoom {" in info.value.args[0]


def test_dependants_read_validated_tables_and_wait_for_checks(pb, version):
    _, elements, _ = elements_of(pb, compile_room(every_kind_room(version)))
    # A dependant reads the validation container and also waits for the check.
    assert list(branch(elements["q"]).dependencies) == ["users_validation", "users_validation_check"]
    lite = container(pb, elements["lite_container"])
    assert list(lite.command) == ["run-sql-worker", "--input", "Users", "--input", "Credentials", "--config",
                                  "Lite_configuration"]
    assert [(mp.path, mp.dependency) for mp in lite.mount_points] == [
        ("Users", "users_validation"), ("Credentials", "creds"), ("Lite_configuration", "lite_configuration")]
    assert list(branch(elements["lite_container"]).dependencies) == [
        "users_validation", "creds", "lite_configuration", "users_validation_check"]
    assert lite.minimum_container_memory_size == 2147483648
    assert lite.extra_chunk_cache_size_to_available_memory_ratio == 1.0

    # A Python program runs inside the safe-error wrapper, with the node's memory.
    script = container(pb, elements["py_container"])
    assert list(script.command) == ["python", "/input/script.py"]
    assert [(mp.path, mp.dependency) for mp in script.mount_points] == [
        ("script.py", "py_main_script"), ("code/util.py", "py_script_0"), ("Users", "users_validation"),
        ("Query", "q"), ("__main_script.py", "py_main_script_wrapped")]
    assert list(branch(elements["py_container"]).dependencies) == [
        "py_main_script", "py_script_0", "users_validation", "users_validation_check", "q",
        "py_main_script_wrapped"]
    assert (script.minimum_container_memory_size,
            script.extra_chunk_cache_size_to_available_memory_ratio) == \
        (4096, 0.5)
    assert b"catch_safe_error" in static_content(pb, elements["py_main_script"])
    assert static_content(pb, elements["py_main_script_wrapped"]) == b"print('hello')\n"
    r_script = container(pb, elements["rs_container"])
    assert list(r_script.command) == ["Rscript", "/input/script.R"]
    assert not r_script.HasField("minimum_container_memory_size")

    synthetic = container(pb, elements["syn_container"])
    assert list(synthetic.command) == ["generate-synth-data"]
    assert [(mp.path, mp.dependency) for mp in synthetic.mount_points] == [
        ("config", "syn_configuration"), ("input", "orders_validation")]
    assert list(branch(elements["syn_container"]).dependencies) == [
        "syn_configuration", "orders_validation", "orders_validation_check"]
    match = container(pb, elements["mat_match_node"])
    assert [(mp.path, mp.dependency) for mp in match.mount_points] == [
        ("Users", "users_validation"), ("Orders", "orders_validation"),
        ("matching_node_config.json", "mat_matching_config"), ("match.py", "mat_script")]
    assert list(branch(elements["mat_match_node"]).dependencies) == [
        "users_validation", "users_validation_check", "orders_validation", "orders_validation_check",
        "mat_matching_config", "mat_script"]
    matching_config = json.loads(static_content(pb, elements["mat_matching_config"]))
    assert matching_config["dependency_paths"] == ["Users", "Orders"]
    if version == "v6":
        # A preview guards what its dependants read of the script.
        airlock = elements["pre"].ComputeNode.Airlock
        assert (airlock.quota_bytes, airlock.airlocked_dependency) == (4096, "py_container")
    # The S3 sink lists only what it reads.
    assert list(branch(elements["s3sink"]).dependencies) == ["creds", "q"]
    # The validation pipeline's static contents are attested by the static
    # specification with the Python specification's protocol.
    for element_id in ("__validation_script", "users_validation_config"):
        assert branch(elements[element_id]).attestation_specification_id == "static"
        assert branch(elements[element_id]).protocol.version == 4


def test_participant_grants(pb, version):
    _, elements, _ = elements_of(pb, compile_room(every_kind_room(version)))
    assert grants(elements["participant_owner@x"]) == basic(interactive=False) + [
        ("LeafCrudPermission", "users_leaf"), *on("users_validation"),
        ("LeafCrudPermission", "creds"), *on("creds"),
        ("LeafCrudPermission", "key"), *on("key"),
        ("LeafCrudPermission", "orders_leaf"), *on("orders_validation"),
        # Then, per table owned, retrieve and execute on its check and report.
        ("RetrieveComputeResultPermission", "users_validation_check"),
        ("ExecuteComputePermission", "users_validation_check"),
        ("RetrieveComputeResultPermission", "users_validation_report"),
        ("ExecuteComputePermission", "users_validation_report"),
        ("RetrieveComputeResultPermission", "orders_validation_check"),
        ("ExecuteComputePermission", "orders_validation_check"),
        ("RetrieveComputeResultPermission", "orders_validation_report"),
        ("ExecuteComputePermission", "orders_validation_report")]
    # Analysts of a match node see the filtered matches; of a table, its validated data.
    assert grants(elements["participant_analyst@x"]) == basic(interactive=False) + [
        *on("q"), *on("mat_match_filter_node"), *on("py_container"), *on("users_validation")]
    assert grants(elements["participant_manager@x"]) == basic(interactive=False) + [
        ("UpdateDataRoomStatusPermission", None)]
    development = compile_room(every_kind_room(version, enableDevelopment=True))
    _, elements, _ = elements_of(pb, development)
    assert grants(elements["participant_manager@x"]) == [(name, None) for name in BASIC] + [
        ("ExecuteDevelopmentComputePermission", None), ("UpdateDataRoomStatusPermission", None)]


def test_carried_flags_change_nothing(version):
    flags = ["enableServersideWasmValidation", "enableTestDatasets", "enablePostWorker", "enableSqliteWorker",
             "enableSafePythonWorkerStacktrace", "enableAllowEmptyFilesInValidation"]
    if version == "v6":
        flags.append("enableAirlock")
    reference = compile_room(every_kind_room(version, **{flag: False for flag in flags}))
    for flag in flags:
        flipped = compile_room(every_kind_room(version, **{f: f == flag for f in flags}))
        assert flipped.data_room == reference.data_room, flag
        assert json.loads(flipped.high_level)[version]["static"][flag] is True
        # Each verifies against the other's output.
        m.verify_data_room(reference.data_room, [], flipped.high_level)
    config = configuration(version, [raw_leaf("r", "R")], [participant("a@x", owner("r"))])
    rooms = [compile_room(interactive_room(version, config, automerge=flag)) for flag in (False, True)]
    assert rooms[0].data_room == rooms[1].data_room


def test_room_forms_and_empty_configuration(pb, version):
    config = configuration(version, [], [], specs=[])
    room, _, ids = elements_of(pb, compile_room(static_room(version, config)))
    assert ids == ["authentication_method"]
    config = configuration(version, [raw_leaf("r", "R")], [participant("a@x", owner("r"))])
    output = compile_room(interactive_room(version, config))
    room, elements, _ = elements_of(pb, output)
    assert room.governance_protocol.WhichOneof("policy") == "AffectedDataOwnersApprovePolicy"
    assert grants(elements["participant_a@x"]) == basic() + [("LeafCrudPermission", "r"), *on("r")]
    assert output.commits == []


@pytest.mark.parametrize("change,message", [
    ({"nodes": [post("p", "P", "r")]}, "Post computation nodes no longer supported"),
    ({"nodes": [raw_leaf("r", "R"), sql("q", "Q", "", [("t", "gone")])]}, "No node found for 'gone'"),
    ({"nodes": [table("t", "T", python="missing")]}, "No python enclave specification found for 'missing'"),
    ({"nodes": [scripting("s", "S", ["gone"])]}, "Node not found"),
    ({"participants": [participant("a@x", analyst("gone"))]}, "No node found for 'gone'"),
    ({"dcrSecretIdBase64": "a"},
     "Failed to decode dcr secret id: Encoded text cannot have a 6-bit remainder."),
    # Names that become mount paths or command arguments are checked.
    ({"nodes": [raw_leaf("r", "-r"), sqlite("l", "L", [("x", "r")])]},
     "Node 'l': dependency name '-r' cannot be passed as a command argument: it starts with '-'"),
    ({"nodes": [raw_leaf("r", "../r"), scripting("s", "S", ["r"])]},
     "Node 's': dependency name '../r' cannot be mounted under /input: it has a '.' or '..' component"),
    # A node's error is reported before a bad secret id.
    ({"nodes": [post("p", "P", "r")], "dcrSecretIdBase64": "a"},
     "Post computation nodes no longer supported"),
])
def test_compile_errors(version, change, message):
    config = {**configuration(version, [], []), **change}
    with pytest.raises(OSError) as info:
        compile_room(static_room(version, config))
    assert info.value.args == ("Failed to compile: " + message,)


def base_config(version):
    return configuration(version, [raw_leaf("r", "R"), sql("q", "Q", "SELECT 1", [("r", "r")])],
                         [participant("owner@x", owner("r")), participant("viewer@x", analyst("q"))])


def compile_commit(version, document, context):
    return m.compile_data_science_commit(text({version: document}), context)


def test_commits_chain_by_pins(pb, version):
    room = compile_room(interactive_room(version, base_config(version)))
    new_table = table("t", "T")
    first = compile_commit(version, commit("c1", new_table, analysts=["viewer@x", "new@x"],
                                           specs=[spec("extra", 11)]), room.commit_context)
    compiled, mods = modifications(pb, first.commit)
    assert compiled.data_room_id == bytes.fromhex(ROOM_ID_HEX)
    assert compiled.data_room_history_pin == bytes.fromhex(empty_history_pin())
    # The commit's own specification, the table with the shared validation
    # nodes again, the new analyst, then the changed one.
    assert summary(mods) == [("Add", "extra"), ("Add", "t_leaf"), ("Add", "__validation_script"),
                             ("Add", "__validation_check"), ("Add", "t_validation_config"),
                             ("Add", "t_validation"), ("Add", "t_validation_report"),
                             ("Add", "t_validation_check"), ("Add", "participant_new@x"),
                             ("Change", "participant_viewer@x")]
    assert grants(mods[-2][1]) == basic() + on("t_validation")
    assert grants(mods[-1][1]) == basic() + on("q") + on("t_validation")

    pin = next_pin(ROOM_ID_HEX, [first.commit])
    second_node = sql("n", "N", "SELECT 2", [("t", "t")]) if version == "v5" else preview("n", "N", "t")
    second = compile_commit(version,
                            commit("c2", second_node, analysts=["new@x"], pin=pin), first.commit_context)
    compiled, mods = modifications(pb, second.commit)
    assert compiled.data_room_history_pin == bytes.fromhex(pin)
    assert summary(mods) == [("Add", "n"), ("Change", "participant_new@x")]
    assert grants(mods[1][1]) == basic() + on("t_validation") + on("n")

    # The same chain inside the room compiles to the same commits, and verifies.
    document = interactive_room(version, base_config(version), [
        commit("c1", new_table, analysts=["viewer@x", "new@x"], specs=[spec("extra", 11)]),
        commit("c2", second_node, analysts=["new@x"], pin=pin)])
    whole = compile_room(document)
    assert whole.commits == [first.commit, second.commit]
    assert m.verify_data_room(whole.data_room, whole.commits, whole.high_level) == whole.high_level.decode()
    with pytest.raises(OSError, match="^Failed to verify: Expected: "):
        m.verify_data_room(whole.data_room, whole.commits[:1], whole.high_level)
    assert m.verify_configuration_commit(second.commit, second.high_level, first.commit_context) == \
        second.high_level.decode()

    # Refusals, in the order the commit compile checks.
    current = next_pin(ROOM_ID_HEX, [first.commit, second.commit])
    root = empty_history_pin()
    cases = [
        (commit("c3", raw_leaf("t", "T"), pin=root),
         "Merge conflict: Trying to add node that was added previously"),
        (commit("c3", raw_leaf("n", "N"), pin=current), "Node with id n already exists"),
        (commit("c3", raw_leaf("z", "Z"), pin=current[:-2]),
         "History pin does not refer to an existing history"),
        (commit("c3", raw_leaf("z", "Z"), pin="0g"),
         "Failed to decode history_pin: Invalid character 'g' at position 1"),
        (commit("c3", raw_leaf("z", "Z"), pin=current, room_hex="abc"),
         "Failed to decode enclave_data_room_id: Odd number of digits"),
        (commit("c3", post("z", "Z", "r"), pin=current), "Post computation nodes no longer supported"),
    ]
    for document, message in cases:
        with pytest.raises(OSError) as info:
            compile_commit(version, document, second.commit_context)
        assert info.value.args == ("Failed to compile: " + message,)

    # A stale pin sees viewer@x as it stood then: q only, and the new node.
    stale = compile_commit(version, commit("c3", raw_leaf("z", "Z"), analysts=["viewer@x"], pin=root),
                           second.commit_context)
    _, mods = modifications(pb, stale.commit)
    assert summary(mods) == [("Add", "z"), ("Change", "participant_viewer@x")]
    assert grants(mods[1][1]) == basic() + on("q") + on("z")

    other = "v5" if version == "v6" else "v6"
    if other in VERSIONS:
        with pytest.raises(OSError) as info:
            compile_commit(other, commit("c3", raw_leaf("z", "Z"), pin=current), second.commit_context)
        assert info.value.args == ("Failed to compile: Incompatible compile context",)


def room_error(document):
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(document if isinstance(document, str) else text(document))
    return info.value.args[0]


def commit_error(document):
    room = compile_room(interactive_room("v6", base_config("v6")))
    with pytest.raises(OSError) as info:
        m.compile_data_science_commit(text({"v6": document}), room.commit_context)
    return info.value.args[0]


def test_v6_documents_read_and_write_back():
    config = configuration("v6", [raw_leaf("r", "R")], [])
    del config["dcrSecretIdBase64"]
    reordered = dict(reversed(list(config.items())))
    output = compile_room({"v6": {"static": {**reordered, "enableForceSparkValidation": True}}})
    written = output.high_level.decode()
    # Declared key order, the absent secret id as null, unknown keys dropped, no blanks.
    expected = {**configuration("v6", [raw_leaf("r", "R")], [])}
    assert json.loads(written) == {"v6": {"static": expected}}
    assert list(json.loads(written)["v6"]["static"]) == list(expected)
    assert written == json.dumps({"v6": {"static": expected}}, separators=(",", ":"))
    # The array form of the configuration reads like the object form.
    assert compile_room({"v6": {"static": list(expected.values())}}).high_level.decode() == written

    v5_config = {k: v for k, v in expected.items() if k != "enableAirlock"}
    cases = [
        ({"v6": {"static": v5_config}}, "missing field `enableAirlock`"),
        ({"v6": {"static": {**v5_config, "EnableAirlock": True}}}, "missing field `enableAirlock`"),
        ({"v6": {"static": {}}}, "missing field `id`"),
        ({"v6": {"static": {k: v for k, v in expected.items() if k not in ("title", "enableAirlock")}}},
         "missing field `title`"),
        ({"v6": {"static": list(expected.values())[:15]}},
         "invalid length 15, expected struct DataScienceDataRoomConfigurationV6 with 16 elements"),
        ({"v6": {"static": list(expected.values()) + [True]}}, "trailing characters"),
        ({"v6": {"static": {**expected, "enableAirlock": "true"}}},
         'invalid type: string \\"true\\", expected a boolean'),
        ({"v6": {"static": {**expected, "nodes": None}}}, "invalid type: null, expected a sequence"),
        ({"v6": {"interactive": None}},
         "invalid type: null, expected struct InteractiveDataScienceDataRoomV6"),
        ({"v6": {"interactive": {"initialConfiguration": expected, "commits": {},
                                 "enableAutomergeFeature": True}}},
         "invalid type: map, expected a sequence"),
        ({"v6": {"interactive": {"initialConfiguration": expected, "commits": []}}},
         "missing field `enableAutomergeFeature`"),
        ({"v6": {"Static": expected}}, "unknown variant `Static`, expected `static` or `interactive`"),
        ({"v6": "static"}, "invalid type: unit variant, expected newtype variant"),
    ]
    for document, message in cases:
        error = room_error(document)
        assert error.startswith("Failed to decode input: ") and message in error, (message, error)
    # A key given twice fails, even when its first value was null.
    for key, value in (("enableAirlock", "false"), ("dcrSecretIdBase64", "null")):
        duplicated = json.dumps({"v6": {"static": expected}},
                                separators=(",", ":"))[:-3] + f',"{key}":{value}}}}}}}'
        assert f"duplicate field `{key}`" in room_error(duplicated)


def test_v6_commit_documents():
    node = raw_leaf("z", "Z")
    good = commit("c1", node, pin=empty_history_pin())
    room = compile_room(interactive_room("v6", base_config("v6")))
    as_array = [good["id"], good["name"], good["enclaveDataRoomId"], good["historyPin"], good["kind"]]
    out = m.compile_data_science_commit(text({"v6": as_array}), room.commit_context)
    assert json.loads(out.high_level) == {"v6": good}
    extra = m.compile_data_science_commit(text({"v6": {**good, "comment": [1, {}]}}), room.commit_context)
    assert extra.high_level == out.high_level

    add = good["kind"]["addComputation"]
    cases = [
        ({**good, "kind": "addComputation"}, "invalid type: unit variant, expected newtype variant"),
        ({**good, "kind": {"AddComputation": add}},
         "unknown variant `AddComputation`, expected `addComputation`"),
        ({**good, "kind": {"addComputation": add, "other": {}}}, "expected value"),
        ({**good, "kind": {}}, "expected value"),
        ({**good, "kind": {"addComputation": {"node": node, "enclaveSpecifications": []}}},
         "missing field `analysts`"),
        ({**good, "kind": {"addComputation": [node, []]}},
         "invalid length 2, expected struct AddComputationCommitV6 with 3 elements"),
        (as_array[:4], "invalid length 4, expected struct DataScienceCommitV6 with 5 elements"),
        (as_array + [1], "trailing characters"),
        ({k: v for k, v in good.items() if k != "kind"}, "missing field `kind`"),
        ({"ID": "x", **{k: v for k, v in good.items() if k != "id"}}, "missing field `id`"),
        (None, "invalid type: null, expected struct DataScienceCommitV6"),
    ]
    for document, message in cases:
        error = commit_error(document)
        assert error.startswith("Failed to decode input: ") and message in error, (message, error)
    # Hex texts are read as they stand; only the compile refuses them.
    assert commit_error({**good, "historyPin": "xyz"}) == \
        "Failed to compile: Failed to decode history_pin: Odd number of digits"


def test_v5_documents():
    config = configuration("v5", [raw_leaf("r", "R")], [])
    # A key of a later version is skipped; the written form has the fifteen keys in order.
    output = compile_room({"v5": {"static": {**config, "enableAirlock": True}}})
    assert output.high_level.decode() == json.dumps({"v5": {"static": config}}, separators=(",", ":"))
    assert compile_room({"v5": {"static": list(config.values())}}).high_level == output.high_level

    v4_config = {k: v for k, v in config.items() if k != "enableAllowEmptyFilesInValidation"}
    good_commit = commit("c1", raw_leaf("z", "Z"))
    cases = [
        ({"v5": {"static": v4_config}}, "missing field `enableAllowEmptyFilesInValidation`"),
        ({"v5": {"static": {k: v for k, v in config.items() if k not in ("title", "nodes")}}},
         "missing field `title`"),
        ({"v5": {"static": list(config.values())[:14]}},
         "invalid length 14, expected struct DataScienceDataRoomConfigurationV5 with 15 elements"),
        ({"v5": {"static": {**config, "enableDevelopment": None}}}, "invalid type: null, expected a boolean"),
        ({"v5": {"interactive": [config, []]}},
         "invalid length 2, expected struct InteractiveDataScienceDataRoomV5 with 3 elements"),
        ({"v5": {"interactive": {"initialConfiguration": config, "commits": [list(good_commit.values())[:4]],
                                 "enableAutomergeFeature": False}}},
         "invalid length 4, expected struct DataScienceCommitV5 with 5 elements"),
        ({"v5": {"interactive": {"initialConfiguration": config, "enableAutomergeFeature": False,
                                 "commits": [{k: v for k, v in good_commit.items() if k != "kind"}]}}},
         "missing field `kind`"),
        ({"v5": {"Static": config}}, "unknown variant `Static`, expected `static` or `interactive`"),
        ({"v5": {"static": config, "interactive": {}}}, "expected value"),
    ]
    for document, message in cases:
        error = room_error(document)
        assert error.startswith("Failed to decode input: ") and message in error, (message, error)
    # Verification reads the document from bytes, which must be UTF-8.
    broken = text({"v5": {"static": {**config, "title": "T"}}}).encode().replace(b'"T"', b'"\xff"')
    with pytest.raises(OSError) as info:
        m.verify_data_room(output.data_room, [], broken)
    assert info.value.args[0].startswith(
        'Failed to verify: Failed to decode input: Error("invalid unicode code point"')
