"""Builders of data science documents over the V6 node model (rooms and commits v7 and v8)."""

from documents import computation
from documents_v9 import (SPECS, configuration, dataset_sink, interactive_room, matching, post, preview,
                          raw_leaf, s3_sink, sql, sqlite, static_room, synthetic, table)

__all__ = ["SPECS", "configuration", "dataset_sink", "interactive_room", "matching", "post", "preview",
           "raw_leaf", "s3_sink", "sql", "sqlite", "static_room", "synthetic", "table"]


def script(node_id, name, language, dependencies=(), extra_scripts=(), memory=None):
    content = {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": language,
        "scriptingLanguage": language, "output": "/output",
        "mainScript": {"name": "main." + ("py" if language == "python" else "R"), "content": "print(1)\n"},
        "additionalScripts": [{"name": n, "content": c} for n, c in extra_scripts],
        "dependencies": list(dependencies), "enableLogsOnError": True, "enableLogsOnSuccess": False}
    if memory is not None:
        content["minimumContainerMemorySize"], content["extraChunkCacheSizeToAvailableMemoryRatio"] = memory
    return computation(node_id, name, "scripting", content)


def aws(object_key="data/in.csv", bucket="my-bucket", region="eu-west-1"):
    return {"aws": {"objectKey": object_key, "bucket": bucket, "region": region}}


def import_connector(node_id, name, credentials, kind=None):
    return computation(node_id, name, "importConnector", {
        "kind": kind or aws(), "credentialsDependency": credentials, "specificationId": "connector"})


def export_connector(node_id, name, credentials, dependency, export_type, kind=None):
    return computation(node_id, name, "exportConnector", {
        "kind": kind or aws(), "credentialsDependency": credentials, "specificationId": "connector",
        "dependency": {"name": dependency, "exportType": export_type}})


# Every node kind of the V6 node model that compiles.
def every_kind_nodes(drop_invalid_rows=False):
    return [
        raw_leaf("creds", "Credentials"),
        raw_leaf("key", "Key"),
        table("users", "Users", drop_invalid_rows=drop_invalid_rows),
        table("orders", "Orders", columns=[("n", "float", "FLOAT", False)]),
        sql("q", "Query", "SELECT * FROM users", [("users", "users")]),
        sqlite("lite", "Lite", [("users", "users"), ("raw", "creds")]),
        script("py", "Py", "python", ["users", "q"], extra_scripts=[("util.py", "X = 1\n")]),
        script("rs", "Rs", "r", ["lite"], memory=(1024, 0.5)),
        synthetic("syn", "Syn", "orders"),
        matching("mat", "Mat", ["users", "orders"]),
        s3_sink("s3sink", "S3", "creds", "q"),
        preview("pre", "Pre", "py"),
        import_connector("imp", "Imp", "creds"),
        export_connector("exp", "Exp", "creds", "q", {"raw": []}),
        dataset_sink("store", "Store", "py", "key", files=["result.csv", "b.csv"]),
    ]


def _table_ids(table_id, first):
    shared = ["__validation_script", "__validation_check"] if first else []
    return [table_id + "_leaf", *shared] + [table_id + s for s in (
        "_validation_config", "_validation", "_validation_log", "_validation_report", "_validation_check")]


# The compiled ids of every_kind_nodes, in order: a table adds the validation
# pipeline's shared scripts only once per room.
EVERY_KIND_IDS = ["creds", "key", *_table_ids("users", True), *_table_ids("orders", False), "q",
                  "lite_configuration", "lite_container",
                  "py_script_0", "py_main_script", "py_main_script_wrapped", "py_container",
                  "rs_main_script", "rs_container",
                  "syn_configuration", "syn_container",
                  "mat_matching_config", "mat_script", "mat_match_node", "mat_match_filter_script",
                  "mat_match_filter_node",
                  "s3sink", "pre", "imp", "exp", "store"]
