"""Data science rooms of versions v7 and v8 over the V6 node model: every node
kind with its elements, dependencies and grants, the room documents with v8's
force-Spark key, and what that key changes."""

import json

import pytest

import _tzr_py as m
from documents import analyst, owner, participant, text
from documents_v6 import (aws, dataset_sink, export_connector, import_connector, interactive_room, kind_ids,
                          kind_nodes, matching, post, preview, raw_leaf, scripting, sql, sqlite, static_room,
                          synthetic, table)
from documents_v9 import SPECS, configuration
from test_commits_v9_v13 import basic, grants, on
from test_rooms_v0_v1 import branch, container, elements_of

SPEC_IDS = [s["id"] for s in SPECS]


@pytest.fixture(params=["v7", "v8"])
def version(request):
    return request.param


def compile_room(document):
    return m.compile_data_science_data_room(text(document))


def every_kind_participants():
    return [
        participant("owner@x", owner("users"), owner("creds")),
        participant("analyst@x", *(analyst(n) for n in (
            "q", "lite", "py", "rs", "syn", "mat", "s3sink", "pre", "imp", "exp", "store", "users"))),
        participant("manager@x", {"manager": {}}),
    ]


def every_kind_room(version):
    nodes = kind_nodes(version, drop_invalid_rows=False)
    return compile_room(static_room(version, configuration(nodes, every_kind_participants())))


def mounts(image):
    return [(p.path, p.dependency) for p in image.mount_points]


def test_every_node_kind_compiles_and_verifies(pb, version):
    output = every_kind_room(version)
    room, elements, ids = elements_of(pb, output)
    assert ids == SPEC_IDS + kind_ids("v7") + [
        "authentication_method", "participant_owner@x", "participant_analyst@x", "participant_manager@x"]
    assert room.governance_protocol.WhichOneof("policy") == "StaticDataRoomPolicy"
    assert output.commits == []
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()

    # What each kind depends on: a table leaf is read through its validation
    # and waited for through its check; containers are read as "_container".
    dependencies = {
        "q": ["users_validation", "users_validation_check"],
        "lite_container": ["users_validation", "creds", "lite_configuration", "users_validation_check"],
        "py_container": ["py_main_script", "py_script_0", "users_validation", "users_validation_check", "q",
                         "py_main_script_wrapped"],
        "rs_container": ["rs_main_script", "lite_container"],
        "syn_container": ["syn_configuration", "orders_validation", "orders_validation_check"],
        "mat_match_node": ["users_validation", "users_validation_check", "orders_validation",
                           "orders_validation_check", "mat_matching_config", "mat_script"],
        "mat_match_filter_node": ["mat_match_node", "mat_match_filter_script"],
        "s3sink": ["creds", "q"],
        "imp": ["creds"],
        "exp": ["creds", "q"],
        "store": ["key", "py_container"],
        "lite_configuration": [], "py_main_script": [],
    }
    for element_id, expected in dependencies.items():
        assert list(branch(elements[element_id]).dependencies) == expected, element_id
    protocols = {s["id"]: s["workerProtocol"] for s in SPECS}
    for element_id, spec_id in [("q", "sql"), ("lite_container", "sql"), ("py_container", "python"),
                                ("rs_container", "r"), ("py_script_0", "static"), ("imp", "connector"),
                                ("store", "sink"), ("mat_match_filter_node", "python"), ("s3sink", "s3")]:
        node = branch(elements[element_id])
        assert (node.attestation_specification_id, node.protocol.version) == (spec_id, protocols[spec_id])
    # The validation pipeline's static contents run with the Python specification's protocol.
    assert branch(elements["users_validation_config"]).protocol.version == protocols["python"]

    python = container(pb, elements["py_container"])
    assert list(python.command) == ["python", "/input/script.py"]
    assert mounts(python) == [("script.py", "py_main_script"), ("code/util.py", "py_script_0"),
                              ("Users", "users_validation"), ("Query", "q"),
                              ("__main_script.py", "py_main_script_wrapped")]
    assert not python.HasField("minimum_container_memory_size")
    r = container(pb, elements["rs_container"])
    assert list(r.command) == ["Rscript", "/input/script.R"]
    assert (r.minimum_container_memory_size,
            r.extra_chunk_cache_size_to_available_memory_ratio) == (1024, 0.5)
    lite = container(pb, elements["lite_container"])
    assert list(lite.command) == ["run-sql-worker", "--input", "Users", "--input", "Credentials",
                                  "--config", "Lite_configuration"]
    assert (lite.minimum_container_memory_size, lite.extra_chunk_cache_size_to_available_memory_ratio) == (
        2147483648, 1.0)
    assert mounts(container(pb, elements["mat_match_node"])) == [
        ("Users", "users_validation"), ("Orders", "orders_validation"),
        ("matching_node_config.json", "mat_matching_config"), ("match.py", "mat_script")]
    assert elements["mat_match_filter_node"].ComputeNode.node_name == "Mat"
    assert elements["mat_match_node"].ComputeNode.node_name == "mat_match_node"
    airlock = elements["pre"].ComputeNode.Airlock
    assert (airlock.quota_bytes, airlock.airlocked_dependency) == (4096, "py_container")


def test_python_scripts_run_in_the_safe_error_wrapper(pb, version):
    _, elements, _ = elements_of(pb, every_kind_room(version))
    wrapper = b"".join(line + b"\n" for line in [
        b"import traceback", b"import os", b"import sys",
        b"from quillmoor_util.error import catch_safe_error",
        b"", b"", b"transform_paths = [",
        b'    lambda path: path.replace("__main_script.py", "main_script.py")', b"]", b"", b"",
        b"with catch_safe_error(transform_paths):", b'    sys.path.append("/input")',
        b"    import __main_script"])
    assert len(wrapper) == 277
    from test_rooms_v0_v1 import static_content
    assert static_content(pb, elements["py_main_script"]) == wrapper
    assert static_content(pb, elements["py_main_script_wrapped"]) == b"print(1)\n"
    assert elements["py_main_script_wrapped"].ComputeNode.node_name == "main.py_wrapped"
    assert static_content(pb, elements["rs_main_script"]) == b"print(1)\n"


def test_participant_grants(pb, version):
    _, elements, _ = elements_of(pb, every_kind_room(version))
    # A table's data owner gets its leaf and validation, and after every
    # other grant the validation check and report.
    assert grants(elements["participant_owner@x"]) == basic(False) + [
        ("LeafCrudPermission", "users_leaf"), *on("users_validation"),
        ("LeafCrudPermission", "creds"), *on("creds"),
        ("RetrieveComputeResultPermission", "users_validation_check"),
        ("ExecuteComputePermission", "users_validation_check"),
        ("RetrieveComputeResultPermission", "users_validation_report"),
        ("ExecuteComputePermission", "users_validation_report")]
    targets = ["q", "lite_container", "py_container", "rs_container",
               "syn_container", "mat_match_filter_node",
               "s3sink", "pre", "imp", "exp", "store", "users_validation"]
    assert grants(elements["participant_analyst@x"]) == basic(False) + [g for t in targets for g in on(t)]
    assert grants(elements["participant_manager@x"]) == basic(False) + [
        ("UpdateDataRoomStatusPermission", None)]


@pytest.mark.parametrize("nodes, participants, message", [
    ([post("p", "P", "r"), raw_leaf("r", "R")], [], "Post computation nodes no longer supported"),
    ([raw_leaf("r", "R"), sql("q", "Q", "S", [("t", "r")])], [participant("a@x", owner("q"))],
     "No node found for 'q'"),
    ([raw_leaf("r", "R")], [participant("a@x", analyst("nope"))], "No node found for 'nope'"),
    ([table("t", "T", python="nope")], [], "No python enclave specification found for 'nope'"),
    ([raw_leaf("r", "R"), scripting("s", "S", ["nope"], version="v7")], [], "Node not found"),
    ([raw_leaf("r", "R"), sql("q", "Q", "S", [("t", "nope")], spec_id="nope")], [],
     "No node found for 'nope'"),
    ([raw_leaf("r", "R"), import_connector("i", "I", "r", kind=aws(object_key=None))], [],
     "Object key not provided"),
    ([raw_leaf("r", "R"), export_connector("e", "E", "r", "nope", {"raw": []})], [],
     "No node found for 'nope'"),
])
def test_compile_errors(version, nodes, participants, message):
    with pytest.raises(OSError) as info:
        compile_room(static_room(version, configuration(nodes, participants)))
    assert info.value.args == ("Failed to compile: " + message,)


def test_table_static_content_specification_is_not_looked_up(pb, version):
    output = compile_room(static_room(version, configuration([table("t", "T", static="unknown")], [])))
    _, elements, _ = elements_of(pb, output)
    config = branch(elements["t_validation_config"])
    assert (config.attestation_specification_id, config.protocol.version) == ("unknown", 4)


def test_export_endpoint_and_zip_shapes(pb, version):
    nodes = [raw_leaf("r", "R"), raw_leaf("d", "D"),
             export_connector("all", "All", "r", "d", {"zipAllFiles": []}, kind=aws(object_key=None)),
             export_connector("one", "One", "r", "d", {"zipSingleFile": "f.csv"})]
    _, elements, _ = elements_of(pb, compile_room(static_room(version, configuration(nodes, []))))
    for element_id in ("all", "one"):
        sink, rest = pb.framed(pb.workers.s3_sink.S3SinkWorkerConfiguration,
                               branch(elements[element_id]).config)
        assert rest == b""
        assert sink.endpoint == "https://my-bucket.s3.eu-west-1.amazonaws.com"
        assert sink.region == "eu-west-1"
        assert [o.dependency for o in sink.objects] == ["d"]
    with pytest.raises(OSError) as info:
        compile_room(static_room(version, configuration(
            [raw_leaf("r", "R"),
             export_connector("e", "E", "r", "r", {"raw": []}, kind=aws(object_key=None))], [])))
    assert info.value.args == ("Failed to compile: Object key not provided",)


def validation_elements(pb, output):
    _, elements, _ = elements_of(pb, output)
    return {k: v for k, v in elements.items() if k.startswith("t_") or k.startswith("__")}


def test_v8_tables_take_the_newer_pipeline_and_force_spark(pb):
    def room(version, force_spark=None, nodes=None):
        return compile_room(static_room(version, configuration(
            nodes or [table("t", "T"), raw_leaf("r", "R"), sql("q", "Q", "S", [("t", "t")])], [],
            force_spark=force_spark)))

    v7, off, on_ = room("v7"), room("v8", False), room("v8", True)
    assert room("v8").data_room == off.data_room
    # Both pipelines give the same ids; their contents differ.
    assert list(validation_elements(pb, v7)) == list(validation_elements(pb, off))
    assert validation_elements(pb, v7) != validation_elements(pb, off)
    # The switch adds "--force-spark" to the validation container and changes nothing else.
    forced, plain = validation_elements(pb, on_), validation_elements(pb, off)
    for element_id in plain:
        if element_id == "t_validation":
            assert list(container(pb, forced[element_id]).command) == \
                list(container(pb, plain[element_id]).command) + ["--force-spark"]
        else:
            assert forced[element_id] == plain[element_id], element_id
    _, forced_all, _ = elements_of(pb, on_)
    _, plain_all, _ = elements_of(pb, off)
    assert {k: v for k, v in forced_all.items() if k not in forced} == \
        {k: v for k, v in plain_all.items() if k not in plain}
    # Without table leaves, v7 and v8 compile alike, whatever the switch.
    no_tables = [raw_leaf("a", "A"), raw_leaf("b", "B"), sql("q", "Q", "S", [("a", "a")]),
                 sqlite("lite", "Lite", [("b", "b")]), scripting("py", "Py", ["a", "q"], version="v7"),
                 scripting("rs", "Rs", ["lite"], language="r", version="v7"), synthetic("syn", "Syn", "a"),
                 matching("mat", "Mat", ["a", "b"]),
                 preview("pre", "Pre", "mat"), import_connector("imp", "Imp", "a"),
                 export_connector("exp", "Exp", "a", "py", {"zipAllFiles": []}),
                 dataset_sink("store", "Store", "rs", "b")]
    assert room("v7", nodes=no_tables).data_room == room("v8", True, nodes=no_tables).data_room


def test_dropping_invalid_rows_changes_nothing(version):
    def room(drop):
        return compile_room(static_room(version,
                                        configuration([table("t", "T", drop_invalid_rows=drop)], [])))
    assert room(True).data_room == room(False).data_room == room(None).data_room


# ---- documents --------------------------------------------------------------------------

def round_trip(document):
    return json.loads(compile_room(document).high_level)


def test_v8_force_spark_key():
    config = configuration([raw_leaf("r", "R")], [])
    assert round_trip(static_room("v8", config))["v8"]["static"]["enableForceSparkValidation"] is False
    written = round_trip(static_room("v8", {**config, "enableForceSparkValidation": True}))
    assert list(written["v8"]["static"])[-1] == "enableForceSparkValidation"
    assert written["v8"]["static"]["enableForceSparkValidation"] is True
    # A v7 configuration knows no such key: it is dropped.
    assert "enableForceSparkValidation" not in round_trip(
        static_room("v7", {**config, "enableForceSparkValidation": True}))["v7"]["static"]
    # The positional form may leave the last key out.
    values = list(config.values())
    assert round_trip(static_room("v8", values))["v8"]["static"] == {**config,
                                                                     "enableForceSparkValidation": False}
    assert round_trip(static_room("v7", values))["v7"]["static"] == config


@pytest.mark.parametrize("version, body, message", [
    ("v8", lambda c: {**c, "enableForceSparkValidation": None}, "invalid type: null, expected a boolean"),
    ("v8", lambda c: {k: v for k, v in c.items() if k != "enableAirlock"}, "missing field `enableAirlock`"),
    ("v7", lambda c: {k: v for k, v in c.items() if k not in ("enableAirlock", "title")},
     "missing field `title`"),
    ("v8", lambda c: list(c.values())[:15],
     "invalid length 15, expected struct DataScienceDataRoomConfigurationV8 with 17 elements"),
    ("v7", lambda c: list(c.values())[:15],
     "invalid length 15, expected struct DataScienceDataRoomConfigurationV7 with 16 elements"),
    ("v7", lambda c: list(c.values()) + [False], "trailing characters"),
    ("v7", lambda c: 5, "invalid type: integer `5`, expected struct DataScienceDataRoomConfigurationV7"),
])
def test_configuration_read_errors(version, body, message):
    with pytest.raises(OSError) as info:
        compile_room(static_room(version, body(configuration([raw_leaf("r", "R")], []))))
    assert message in info.value.args[0]
    assert info.value.args[0].startswith("Failed to decode input: ")


def test_duplicate_force_spark_key():
    body = text(static_room("v8", configuration([], [])))
    doubled = body.replace('"enableAirlock": true',
                           '"enableAirlock": true, "enableForceSparkValidation": true, '
                                                     '"enableForceSparkValidation": false')
    assert doubled != body
    with pytest.raises(OSError) as info:
        m.compile_data_science_data_room(doubled)
    assert "duplicate field `enableForceSparkValidation`" in info.value.args[0]


@pytest.mark.parametrize("version", ["v7", "v8"])
@pytest.mark.parametrize("change, message", [
    (lambda c: [c["id"], c["name"], c["enclaveDataRoomId"], c["historyPin"]],
     "invalid length 4, expected struct DataScienceCommit{V} with 5 elements"),
    (lambda c: {**c, "kind": "addComputation"}, "invalid type: unit variant, expected newtype variant"),
    (lambda c: {**c, "kind": {"other": {}}}, "unknown variant `other`, expected `addComputation`"),
    (lambda c: {**c, "kind": {"addComputation": {"node": c["kind"]["addComputation"]["node"],
                                                 "enclaveSpecifications": []}}}, "missing field `analysts`"),
])
def test_commit_read_errors(version, change, message):
    from documents import commit
    room = compile_room(interactive_room(version, configuration([raw_leaf("r", "R")], [])))
    with pytest.raises(OSError) as info:
        m.compile_data_science_commit(text({version: change(commit("c", raw_leaf("n", "N")))}),
                                      room.commit_context)
    assert message.replace("{V}", version.upper()) in info.value.args[0]


def test_commit_documents_normalise_alike():
    from documents import commit
    document = commit("c", raw_leaf("n", "N"))
    positional = [document["id"], document["name"], document["enclaveDataRoomId"], document["historyPin"],
                  document["kind"]]
    written = set()
    for version in ("v7", "v8"):
        room = compile_room(interactive_room(version, configuration([], [])))
        for form in (document, positional, {**document, "comment": 1}):
            out = m.compile_data_science_commit(text({version: form}), room.commit_context)
            high_level = json.loads(out.high_level)
            assert list(high_level) == [version]
            written.add(json.dumps(high_level[version]))
    assert len(written) == 1
    assert json.loads(written.pop()) == document


# ---- upgrades ---------------------------------------------------------------------------

def as_v9_node(node):
    """A V6 node as the step into v9 writes it."""
    kind = node["kind"].get("computation", {}).get("kind", {})
    if "scripting" in kind:
        if kind["scripting"]["scriptingLanguage"] == "python":
            kind["scripting"]["scriptingLanguage"] = {"python": {"customVirtualEnvironmentId": None}}
    if "exportConnector" in kind:
        connector = kind["exportConnector"]
        connector["credentialsDependency"] = {"user": connector["credentialsDependency"]}
    return node


@pytest.mark.parametrize("force_spark", [None, True])
def test_v7_and_v8_rooms_upgrade_to_the_latest(pb, force_spark):
    from documents import commit
    nodes = kind_nodes("v7", drop_invalid_rows=False)
    added = scripting("late", "Late", ["q"], version="v7")
    config = configuration(nodes, every_kind_participants(), force_spark=force_spark)
    document = interactive_room("v8", config, [commit("c1", added, analysts=["x@x"])], automerge=True)
    v7_config = {k: v for k, v in config.items() if k != "enableForceSparkValidation"}
    try:
        latest = {"v8": m.upgrade_data_science_data_room_to_latest(text(document)),
                  "v7": m.upgrade_data_science_data_room_to_latest(text({"v7": {
                      "interactive": {**document["v8"]["interactive"], "initialConfiguration": v7_config}}}))}
    except NotImplementedError:
        pytest.skip("the steps after v9 are not in this build")
    upgraded_config = {**config, "nodes": [as_v9_node(n) for n in kind_nodes("v7", drop_invalid_rows=False)],
                       "enableForceSparkValidation": False}
    expected = {"v13": {"interactive": {
        "initialConfiguration": upgraded_config,
        "commits": [commit("c1", as_v9_node(scripting("late", "Late", ["q"], version="v7")),
                           analysts=["x@x"])],
        "enableAutomergeFeature": True}}}
    for version, upgraded in latest.items():
        assert json.loads(upgraded) == expected, version
        compiled = m.compile_data_science_data_room(upgraded)
        assert compiled.high_level.decode() == upgraded
        _, elements, _ = elements_of(pb, compiled)
        assert "late" not in elements and "py_container" in elements
        assert len(compiled.commits) == 1
