"""Builders of data science documents over the V2 node model (rooms v5) and
the V6 node model (rooms v6, and v7 and v8 with their newer forms of a few
nodes), and the element ids their rooms compile to."""

from documents import (ROOM_ID_HEX, analyst, commit, computation, empty_history_pin, next_pin, owner,
                       participant, raw_leaf, spec, sql, text)
from documents_v9 import (SPECS, dataset_sink, interactive_room, matching, post, preview, room_configuration,
                          s3_sink, sqlite, static_room, synthetic, table)
from documents_v9 import export_connector as _export_connector
from documents_v9 import import_connector as _import_connector

__all__ = ["ROOM_ID_HEX", "analyst", "commit", "dataset_sink", "empty_history_pin", "interactive_room",
           "matching", "next_pin", "owner", "participant", "post", "preview", "raw_leaf",
           "s3_sink", "spec", "sql",
           "sqlite", "static_room", "synthetic", "table", "text"]

# Rooms v7 and v8 keep the V6 node model; their documents name the main script
# after its language and leave the memory keys out unless they are set.
NEWER_FORMS = ("v7", "v8")

SPEC_IDS = [s["id"] for s in SPECS]

# The flags that no compile step reads, with the values documents of these tests carry.
CARRIED_V5 = {"enableServersideWasmValidation": True, "enableTestDatasets": False, "enablePostWorker": True,
              "enableSqliteWorker": False, "enableSafePythonWorkerStacktrace": True,
              "enableAllowEmptyFilesInValidation": True}
CARRIED_V6 = {**CARRIED_V5, "enableAirlock": True}


def configuration(version, nodes, participants, enable_development=False, secret=None, room_id="room-1",
                  specs=None, **flags):
    carried = CARRIED_V5 if version == "v5" else CARRIED_V6
    return room_configuration(nodes, participants, enable_development, secret, room_id, specs,
                              **{**carried, **flags})


def scripting(node_id, name, dependencies=(), language="python", extra_scripts=(), memory=None, ratio=None,
              version="v6"):
    newer = version in NEWER_FORMS
    main = ({"name": "main." + ("py" if language == "python" else "R"), "content": "print(1)\n"} if newer
            else {"name": "main", "content": "print('hello')\n"})
    content = {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": language,
        "scriptingLanguage": language, "output": "/output", "mainScript": main,
        "additionalScripts": [{"name": n, "content": c} for n, c in extra_scripts],
        "dependencies": list(dependencies), "enableLogsOnError": True, "enableLogsOnSuccess": False}
    if not newer or memory is not None:
        content["minimumContainerMemorySize"] = memory
        content["extraChunkCacheSizeToAvailableMemoryRatio"] = ratio
    return computation(node_id, name, "scripting", content)


def aws(object_key="data/in.csv", bucket="my-bucket", region="eu-west-1"):
    return {"aws": {"objectKey": object_key, "bucket": bucket, "region": region}}


def import_connector(node_id, name, credentials, kind=None):
    return _import_connector(node_id, name, kind or aws(), credentials)


def export_connector(node_id, name, credentials, dependency, export_type, kind=None):
    return _export_connector(node_id, name, kind or aws(), credentials, dependency, export_type)


# Every node kind that compiles: those of the V2 node model (v5 rooms), then
# the kinds the V6 node model adds (v6 rooms on). The v7 and v8 rooms of these
# tests carry other memory settings, export type and stored files.
def kind_nodes(version, drop_invalid_rows=None):
    newer = version in NEWER_FORMS
    nodes = [
        raw_leaf("creds", "Credentials"),
        raw_leaf("key", "Key"),
        table("users", "Users", drop_invalid_rows=drop_invalid_rows),
        table("orders", "Orders", columns=[("n", "float", "FLOAT", False)]),
        sql("q", "Query", "SELECT * FROM users", [("users", "users")]),
        sqlite("lite", "Lite", [("users", "users"), ("raw", "creds")]),
        scripting("py", "Py", ["users", "q"], extra_scripts=[("util.py", "X = 1\n")],
                  memory=None if newer else 4096, ratio=None if newer else 0.5, version=version),
        scripting("rs", "Rs", ["lite"], language="r", memory=1024 if newer else None,
                  ratio=0.5 if newer else None, version=version),
        synthetic("syn", "Syn", "orders"),
        matching("mat", "Mat", ["users", "orders"]),
        s3_sink("s3sink", "S3", "creds", "q"),
    ]
    if version == "v5":
        return nodes
    return nodes + [
        preview("pre", "Pre", "py"),
        import_connector("imp", "Imp", "creds"),
        export_connector("exp", "Exp", "creds", "q",
                         {"raw": []} if newer else {"zipSingleFile": "result.csv"}),
        dataset_sink("store", "Store", "py", "key", files=["result.csv", "b.csv"] if newer else None),
    ]


def v2_kind_nodes():
    return kind_nodes("v5")


def v6_kind_nodes():
    return kind_nodes("v6")


# The compiled ids of kind_nodes, in order: a table is its "_leaf" element,
# then the validation pipeline's nodes (the shared script and check come with
# the first table only; v7 and v8 add a log node to each table).
def kind_ids(version):
    suffixes = ["_validation_config", "_validation", "_validation_report", "_validation_check"]
    if version in NEWER_FORMS:
        suffixes.insert(2, "_validation_log")
    ids = [
        "creds", "key",
        "users_leaf", "__validation_script", "__validation_check", *("users" + s for s in suffixes),
        "orders_leaf", *("orders" + s for s in suffixes),
        "q",
        "lite_configuration", "lite_container",
        "py_script_0", "py_main_script", "py_main_script_wrapped", "py_container",
        "rs_main_script", "rs_container",
        "syn_configuration", "syn_container",
        "mat_matching_config", "mat_script", "mat_match_node", "mat_match_filter_script",
        "mat_match_filter_node",
        "s3sink",
    ]
    return ids if version == "v5" else ids + ["pre", "imp", "exp", "store"]


V2_KIND_IDS = kind_ids("v5")
V6_KIND_IDS = kind_ids("v6")


def every_kind_participants():
    return [
        participant("owner@x", owner("users"), owner("creds"), owner("key"), owner("orders")),
        participant("analyst@x", analyst("q"), analyst("mat"), analyst("py"), analyst("users")),
        participant("manager@x", {"manager": {}}),
    ]
