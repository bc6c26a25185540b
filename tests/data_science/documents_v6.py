"""Builders of data science documents of versions v5 (V2 node model) and v6
(V6 node model), and the element ids their rooms compile to."""

import copy
import json

from documents import (ROOM_ID_HEX, analyst, commit, computation, empty_history_pin, next_pin, owner,
                       participant, raw_leaf, spec, sql, text)
from documents_v9 import sqlite, synthetic, table

__all__ = ["ROOM_ID_HEX", "analyst", "commit", "empty_history_pin", "next_pin", "owner", "participant",
           "raw_leaf", "sql", "sqlite", "synthetic", "table", "text"]

SPECS = [spec("sql", 3), spec("python", 4), spec("r", 5), spec("static", 6), spec("synth", 7), spec("s3", 8),
         spec("connector", 9), spec("sink", 10)]
SPEC_IDS = [s["id"] for s in SPECS]

# The flags that no compile step reads, with the values documents of these tests carry.
CARRIED_V5 = {"enableServersideWasmValidation": True, "enableTestDatasets": False, "enablePostWorker": True,
              "enableSqliteWorker": False, "enableSafePythonWorkerStacktrace": True,
              "enableAllowEmptyFilesInValidation": True}
CARRIED_V6 = {**CARRIED_V5, "enableAirlock": True}


def configuration(version, nodes, participants, enable_development=False, secret=None, room_id="room-1",
                  specs=None, **flags):
    config = {
        "id": room_id, "title": "Clean room", "description": "A room for tests",
        "participants": participants, "nodes": nodes, "enableDevelopment": enable_development,
        "enclaveRootCertificatePem": "-----BEGIN CERTIFICATE-----\n",
        "enclaveSpecifications": copy.deepcopy(SPECS if specs is None else specs),
        "dcrSecretIdBase64": secret,
    }
    config.update(CARRIED_V5 if version == "v5" else CARRIED_V6)
    config.update(flags)
    return config


def static_room(version, config):
    return {version: {"static": config}}


def interactive_room(version, config, commits=(), automerge=False):
    return {version: {"interactive": {"initialConfiguration": config, "commits": list(commits),
                                      "enableAutomergeFeature": automerge}}}


def scripting(node_id, name, dependencies=(), language="python", extra_scripts=(), memory=None, ratio=None):
    return computation(node_id, name, "scripting", {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": language,
        "scriptingLanguage": language, "output": "/output",
        "mainScript": {"name": "main", "content": "print('hello')\n"},
        "additionalScripts": [{"name": n, "content": c} for n, c in extra_scripts],
        "dependencies": list(dependencies), "enableLogsOnError": True, "enableLogsOnSuccess": False,
        "minimumContainerMemorySize": memory, "extraChunkCacheSizeToAvailableMemoryRatio": ratio})


def matching(node_id, name, dependencies):
    return computation(node_id, name, "match", {
        "staticContentSpecificationId": "static", "specificationId": "python", "output": "",
        "dependencies": list(dependencies),
        "config": json.dumps({"query": {"==": [{"var": "a.email"}, {"var": "b.email"}]}}),
        "enableLogsOnError": False, "enableLogsOnSuccess": False})


def s3_sink(node_id, name, credentials, upload, region="eu-west-1", provider="Aws"):
    return computation(node_id, name, "s3Sink", {
        "specificationId": "s3", "endpoint": "https://s3.example.com", "region": region,
        "credentialsDependencyId": credentials, "uploadDependencyId": upload, "s3Provider": provider})


def post(node_id, name, dependency):
    return computation(node_id, name, "post", {"specificationId": "s3", "dependency": dependency,
                                               "useMockBackend": False})


def preview(node_id, name, dependency, quota=4096):
    return computation(node_id, name, "preview", {"dependency": dependency, "quotaBytes": quota})


AWS = {"aws": {"objectKey": "data/in.csv", "bucket": "my-bucket", "region": "eu-west-1"}}


def import_connector(node_id, name, credentials):
    return computation(node_id, name, "importConnector", {
        "kind": AWS, "credentialsDependency": credentials, "specificationId": "connector"})


def export_connector(node_id, name, credentials, dependency, export_type):
    return computation(node_id, name, "exportConnector", {
        "kind": AWS, "credentialsDependency": credentials, "specificationId": "connector",
        "dependency": {"name": dependency, "exportType": export_type}})


def dataset_sink(node_id, name, dependency, key):
    return computation(node_id, name, "datasetSink", {
        "input": {"dependency": dependency, "datasetName": "stored", "inputDataType": {"raw": []}},
        "encryptionKeyDependency": {"dependency": key, "isKeyHexEncoded": True},
        "specificationId": "sink", "datasetImportId": None})


# Every node kind of the V2 node model that compiles (v5 rooms), then the
# kinds the V6 node model adds (v6 rooms).
def v2_kind_nodes():
    return [
        raw_leaf("creds", "Credentials"),
        raw_leaf("key", "Key"),
        table("users", "Users"),
        table("orders", "Orders", columns=[("n", "float", "FLOAT", False)]),
        sql("q", "Query", "SELECT * FROM users", [("users", "users")]),
        sqlite("lite", "Lite", [("users", "users"), ("raw", "creds")]),
        scripting("py", "Py", ["users", "q"], extra_scripts=[("util.py", "X = 1\n")], memory=4096, ratio=0.5),
        scripting("rs", "Rs", ["lite"], language="r"),
        synthetic("syn", "Syn", "orders"),
        matching("mat", "Mat", ["users", "orders"]),
        s3_sink("s3sink", "S3", "creds", "q"),
    ]


def v6_kind_nodes():
    return v2_kind_nodes() + [
        preview("pre", "Pre", "py"),
        import_connector("imp", "Imp", "creds"),
        export_connector("exp", "Exp", "creds", "q", {"zipSingleFile": "result.csv"}),
        dataset_sink("store", "Store", "py", "key"),
    ]


# The compiled ids, in order: a table is its "_leaf" element, then the
# validation pipeline's nodes (the shared script and check come with the first
# table only).
TABLE_SUFFIXES = ["_validation_config", "_validation", "_validation_report", "_validation_check"]
V2_KIND_IDS = [
    "creds", "key",
    "users_leaf", "__validation_script", "__validation_check", *("users" + s for s in TABLE_SUFFIXES),
    "orders_leaf", *("orders" + s for s in TABLE_SUFFIXES),
    "q",
    "lite_configuration", "lite_container",
    "py_script_0", "py_main_script", "py_main_script_wrapped", "py_container",
    "rs_main_script", "rs_container",
    "syn_configuration", "syn_container",
    "mat_matching_config", "mat_script", "mat_match_node", "mat_match_filter_script", "mat_match_filter_node",
    "s3sink",
]
V6_KIND_IDS = V2_KIND_IDS + ["pre", "imp", "exp", "store"]


def every_kind_participants():
    return [
        participant("owner@x", owner("users"), owner("creds"), owner("key"), owner("orders")),
        participant("analyst@x", analyst("q"), analyst("mat"), analyst("py"), analyst("users")),
        participant("manager@x", {"manager": {}}),
    ]
