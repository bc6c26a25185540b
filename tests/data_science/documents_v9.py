"""Builders of data science documents over the V9 node model (rooms and commits v9 and v13)."""

import copy
import json

from documents import (ROOM_ID_HEX, analyst, commit, computation, empty_history_pin, next_pin, node, owner,
                       participant, raw_leaf, spec, sql, text)

__all__ = ["ROOM_ID_HEX", "analyst", "commit", "empty_history_pin", "next_pin", "owner", "participant",
           "raw_leaf", "sql", "text"]

SPECS = [spec("sql", 3), spec("python", 4), spec("r", 5), spec("static", 6), spec("synth", 7), spec("s3", 8),
         spec("connector", 9), spec("sink", 10)]
SPEC_IDS = [s["id"] for s in SPECS]

USERS = [("id", "integer", "INTEGER", False), ("email", "string", "EMAIL", True)]


def table(node_id, name, columns=USERS, drop_invalid_rows=None, table_rules=None, required=True,
          python="python", static="static"):
    validation_node = {"staticContentSpecificationId": static, "pythonSpecificationId": python,
                       "validation": table_rules or {}}
    if drop_invalid_rows is not None:
        validation_node["dropInvalidRows"] = drop_invalid_rows
    return node(node_id, name, {"leaf": {"isRequired": required, "kind": {"table": {
        "columns": [{"name": n, "dataFormat": {"isNullable": nullable, "dataType": t},
                     "validation": {"name": n, "formatType": fmt, "allowNull": nullable}}
                    for n, t, fmt, nullable in columns],
        "validationNode": validation_node}}}})


def sqlite(node_id, name, tables):
    return computation(node_id, name, "sqlite", {
        "staticContentSpecificationId": "static", "sqliteSpecificationId": "sql", "statement": "SELECT 1",
        "dependencies": [{"tableName": t, "nodeId": n} for t, n in tables],
        "enableLogsOnError": True, "enableLogsOnSuccess": False})


def python_script(node_id, name, dependencies=(), environment=None, extra_scripts=()):
    return computation(node_id, name, "scripting", {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": "python",
        "scriptingLanguage": {"python": {"customVirtualEnvironmentId": environment}}, "output": "/output",
        "mainScript": {"name": "main.py", "content": "print('hello')\n"},
        "additionalScripts": [{"name": n, "content": c} for n, c in extra_scripts],
        "dependencies": list(dependencies), "enableLogsOnError": True, "enableLogsOnSuccess": False})


def r_script(node_id, name, dependencies=()):
    return computation(node_id, name, "scripting", {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": "r",
        "scriptingLanguage": "r", "output": "/output",
        "mainScript": {"name": "main.R", "content": "print(1)\n"}, "additionalScripts": [],
        "dependencies": list(dependencies), "enableLogsOnError": False, "enableLogsOnSuccess": True,
        "minimumContainerMemorySize": 1024, "extraChunkCacheSizeToAvailableMemoryRatio": 0.5})


def environment(node_id, name, requirements="pandas==2.2.0\n"):
    return computation(node_id, name, "environment", {"kind": {"python": {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": "python",
        "requirementsTxtContent": requirements}}})


def synthetic(node_id, name, dependency):
    return computation(node_id, name, "syntheticData", {
        "staticContentSpecificationId": "static", "synthSpecificationId": "synth",
        "columns": [{"index": 0, "name": "id", "shouldMaskColumn": True,
                     "dataFormat": {"isNullable": False, "dataType": "integer"},
                     "maskType": "genericNumber"}],
        "dependency": dependency, "outputOriginalDataStatistics": False, "epsilon": 1.0,
        "enableLogsOnError": False, "enableLogsOnSuccess": False})


def matching(node_id, name, dependencies):
    return computation(node_id, name, "match", {
        "staticContentSpecificationId": "static", "specificationId": "python", "output": "",
        "dependencies": list(dependencies),
        "config": json.dumps({"query": {"==": [{"var": "a.email"}, {"var": "b.email"}]}}),
        "enableLogsOnError": False, "enableLogsOnSuccess": False})


def s3_sink(node_id, name, credentials, upload):
    return computation(node_id, name, "s3Sink", {
        "specificationId": "s3", "endpoint": "https://s3.example.com", "region": "eu-west-1",
        "credentialsDependencyId": credentials, "uploadDependencyId": upload, "s3Provider": "Aws"})


def post(node_id, name, dependency):
    return computation(node_id, name, "post", {"specificationId": "s3", "dependency": dependency,
                                               "useMockBackend": False})


def preview(node_id, name, dependency, quota=4096):
    return computation(node_id, name, "preview", {"dependency": dependency, "quotaBytes": quota})


def import_connector(node_id, name, kind, credentials):
    return computation(node_id, name, "importConnector", {
        "kind": kind, "credentialsDependency": credentials, "specificationId": "connector"})


def export_connector(node_id, name, kind, credentials, dependency, export_type):
    return computation(node_id, name, "exportConnector", {
        "kind": kind, "credentialsDependency": credentials, "specificationId": "connector",
        "dependency": {"name": dependency, "exportType": export_type}})


def dataset_sink(node_id, name, dependency, key, files=None):
    data_type = {"raw": []} if files is None else {"zip": {"files": list(files)}}
    return computation(node_id, name, "datasetSink", {
        "input": {"dependency": dependency, "datasetName": "stored", "inputDataType": data_type},
        "encryptionKeyDependency": {"dependency": key, "isKeyHexEncoded": True},
        "specificationId": "sink", "datasetImportId": None})


AWS = {"aws": {"objectKey": "data/in.csv", "bucket": "my-bucket", "region": "eu-west-1"}}
GCS = {"gcs": {"objectKey": "out.zip", "bucket": "gcs-bucket"}}
AZURE = {"azure": []}


def room_configuration(nodes, participants, enable_development, secret, room_id, specs, **flags):
    """The keys every configuration of the V6 and V9 node models starts with, then `flags`."""
    return {
        "id": room_id, "title": "Clean room", "description": "A room for tests",
        "participants": participants, "nodes": nodes, "enableDevelopment": enable_development,
        "enclaveRootCertificatePem": "-----BEGIN CERTIFICATE-----\n",
        "enclaveSpecifications": copy.deepcopy(SPECS if specs is None else specs),
        "dcrSecretIdBase64": secret, **flags}


def configuration(nodes, participants, enable_development=False, force_spark=None, secret=None,
                  room_id="room-1", specs=None):
    config = room_configuration(
        nodes, participants, enable_development, secret, room_id, specs,
        enableServersideWasmValidation=False, enableTestDatasets=False, enablePostWorker=False,
        enableSqliteWorker=True, enableSafePythonWorkerStacktrace=False,
        enableAllowEmptyFilesInValidation=False, enableAirlock=True)
    if force_spark is not None:
        config["enableForceSparkValidation"] = force_spark
    return config


def static_room(version, config):
    return {version: {"static": config}}


def interactive_room(version, config, commits=(), automerge=False):
    return {version: {"interactive": {"initialConfiguration": config, "commits": list(commits),
                                      "enableAutomergeFeature": automerge}}}


# Every node kind of the V9 node model that compiles, with the compiled element
# ids each adds, in order (the validation pipeline's shared nodes come with the
# first table of a room).
def every_kind_nodes(drop_invalid_rows=True):
    return [
        raw_leaf("creds", "Credentials"),
        raw_leaf("key", "Key"),
        table("users", "Users", drop_invalid_rows=drop_invalid_rows),
        table("orders", "Orders", columns=[("n", "float", "FLOAT", False)]),
        sql("q", "Query", "SELECT * FROM users", [("users", "users")]),
        sqlite("lite", "Lite", [("users", "users"), ("raw", "creds")]),
        environment("env", "Env"),
        python_script("py", "Py", ["users", "q"], environment="env", extra_scripts=[("util.py", "X = 1\n")]),
        r_script("rs", "Rs", ["lite"]),
        synthetic("syn", "Syn", "orders"),
        matching("mat", "Mat", ["users", "orders"]),
        s3_sink("s3sink", "S3", "creds", "q"),
        preview("pre", "Pre", "py"),
        import_connector("imp_aws", "ImpAws", AWS, "creds"),
        import_connector("imp_gcs", "ImpGcs", GCS, "creds"),
        import_connector("imp_az", "ImpAz", AZURE, "creds"),
        export_connector("exp_aws", "ExpAws", AWS, {"user": "creds"}, "q", {"raw": []}),
        export_connector("exp_gcs", "ExpGcs", GCS, "dadadorDsp", "py", {"zipAllFiles": []}),
        export_connector("exp_az", "ExpAz", AZURE, {"user": "creds"}, "py", {"zipSingleFile": "result.csv"}),
        dataset_sink("store", "Store", "py", "key", files=["result.csv"]),
    ]


VALIDATION_ENV = "__validation_python_env"
VALIDATION_SHARED_V13 = [VALIDATION_ENV + s for s in (
    "_env_creation_script", "_env_requirements", "_env_create", "_env_report", "_env_activation_script")] + [
    "__validation_script", "__validation_check"]
TABLE_IDS_V13 = ["_leaf", "_validation_args", "_validation_config", "_validation", "_validation_log",
                 "_validation_report", "_validation_check"]

VALIDATION_SHARED_V9 = ["__validation_script", "__validation_check"]
TABLE_IDS_V9 = ["_leaf", "_validation_config", "_validation", "_validation_log", "_validation_report",
                "_validation_check"]


def _every_kind_ids(shared, table_ids):
    return [
        "creds", "key",
        "users_leaf", *shared, *("users" + s for s in table_ids[1:]),
        *("orders" + s for s in table_ids),
    ] + _COMPUTATION_IDS


_COMPUTATION_IDS = [
    "q",
    "lite_configuration", "lite_container",
    "env_env_creation_script", "env_env_requirements", "env_env_create", "env_env_report",
    "env_env_activation_script",
    "py_script_0", "py_main_script", "py_main_script_wrapped", "py_container",
    "rs_main_script", "rs_container",
    "syn_configuration", "syn_container",
    "mat_matching_config", "mat_script", "mat_match_node", "mat_match_filter_script", "mat_match_filter_node",
    "s3sink", "pre", "imp_aws", "imp_gcs", "imp_az", "exp_aws", "exp_gcs", "exp_az", "store",
]
EVERY_KIND_IDS_V13 = _every_kind_ids(VALIDATION_SHARED_V13, TABLE_IDS_V13)
EVERY_KIND_IDS_V9 = _every_kind_ids(VALIDATION_SHARED_V9, TABLE_IDS_V9)


def every_kind_participants():
    return [
        participant("owner@x", owner("users"), owner("creds"), owner("key"), owner("orders")),
        participant("analyst@x", analyst("q"), analyst("mat"), analyst("env"), analyst("py"), analyst("pre")),
        participant("manager@x", {"manager": {}}),
    ]
