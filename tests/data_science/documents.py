"""Builders of realistic v0/v1 data science documents for the tests."""

import base64
import copy
import hashlib
import json

# An AttestationSpecification with no fields set, length-delimited.
ATTESTATION = base64.b64encode(b"\x00").decode()
ROOM_ID_HEX = "c0ffee00"


def spec(spec_id, protocol=1):
    return {"id": spec_id, "attestationProtoBase64": ATTESTATION, "workerProtocol": protocol}


def node(node_id, name, kind):
    return {"id": node_id, "name": name, "kind": kind}


def raw_leaf(node_id, name, required=True):
    return node(node_id, name, {"leaf": {"isRequired": required, "kind": {"raw": {}}}})


def table_leaf(node_id, name, columns, spec_id="sql", required=False):
    return node(node_id, name, {"leaf": {"isRequired": required, "kind": {"table": {
        "sqlSpecificationId": spec_id,
        "columns": [{"name": n, "dataFormat": {"isNullable": nullable, "dataType": t}}
                    for n, t, nullable in columns]}}}})


def computation(node_id, name, kind, content):
    return node(node_id, name, {"computation": {"kind": {kind: content}}})


def sql(node_id, name, statement, tables, spec_id="sql", minimum_rows=None):
    return computation(node_id, name, "sql", {
        "specificationId": spec_id, "statement": statement,
        "privacyFilter": None if minimum_rows is None else {"minimumRowsCount": minimum_rows},
        "dependencies": [{"tableName": t, "nodeId": n} for t, n in tables]})


def scripting(node_id, name, dependencies, language="python", extra_scripts=()):
    return computation(node_id, name, "scripting", {
        "staticContentSpecificationId": "static", "scriptingSpecificationId": language,
        "scriptingLanguage": language, "output": "/output",
        "mainScript": {"name": "main", "content": "print('hello')\n"},
        "additionalScripts": [{"name": n, "content": c} for n, c in extra_scripts],
        "dependencies": list(dependencies), "enableLogsOnError": True, "enableLogsOnSuccess": False})


def synthetic(node_id, name, dependency, columns, epsilon=1.5):
    return computation(node_id, name, "syntheticData", {
        "staticContentSpecificationId": "static", "synthSpecificationId": "synth",
        "columns": columns, "dependency": dependency, "outputOriginalDataStatistics": True,
        "epsilon": epsilon, "enableLogsOnError": False, "enableLogsOnSuccess": True})


def s3_sink(node_id, name, credentials, upload, provider="Aws", region="eu-west-1"):
    return computation(node_id, name, "s3Sink", {
        "specificationId": "s3", "endpoint": "https://s3.example.com", "region": region,
        "credentialsDependencyId": credentials, "uploadDependencyId": upload,
        "s3Provider": provider})


def matching(node_id, name, dependencies, config=None):
    if config is None:
        config = json.dumps({"query": {"==": [{"var": "a.email"}, {"var": "b.email"}]}, "round": 5})
    return computation(node_id, name, "match", {
        "staticContentSpecificationId": "static", "specificationId": "python", "output": "",
        "dependencies": list(dependencies), "config": config,
        "enableLogsOnError": False, "enableLogsOnSuccess": False})


SPECS = [spec("sql", 3), spec("python", 4), spec("r", 5), spec("static", 6), spec("synth", 7), spec("s3", 8)]


def configuration(nodes, participants, enable_development=False, specs=None, secret=None, room_id="room-1"):
    return {
        "id": room_id, "title": "Clean room", "description": "A room for tests",
        "participants": participants, "nodes": nodes, "enableDevelopment": enable_development,
        "enclaveRootCertificatePem": "-----BEGIN CERTIFICATE-----\n",
        "enclaveSpecifications": copy.deepcopy(SPECS if specs is None else specs),
        "dcrSecretIdBase64": secret,
    }


def participant(user, *permissions):
    return {"user": user, "permissions": list(permissions)}


def owner(node_id):
    return {"dataOwner": {"nodeId": node_id}}


def analyst(node_id):
    return {"analyst": {"nodeId": node_id}}


MANAGER = {"manager": {}}


def static_room(version, config):
    return {version: {"static": config}}


def interactive_room(version, config, commits=(), automerge=False):
    body = {"initialConfiguration": config, "commits": list(commits)}
    if version != "v0":
        body["enableAutomergeFeature"] = automerge
    return {version: {"interactive": body}}


def commit(commit_id, new_node, analysts=(), specs=(), pin=None, room_hex=ROOM_ID_HEX):
    if pin is None:
        pin = empty_history_pin(room_hex)
    return {"id": commit_id, "name": "Commit " + commit_id, "enclaveDataRoomId": room_hex,
            "historyPin": pin, "kind": {"addComputation": {
                "node": new_node, "analysts": list(analysts), "enclaveSpecifications": list(specs)}}}


def empty_history_pin(room_hex=ROOM_ID_HEX):
    return hashlib.sha256(bytes.fromhex(room_hex)).hexdigest()


def next_pin(room_hex, framed_commits):
    """The pin after the given commits (each as the module returns it, length-delimited)."""
    digest = hashlib.sha256(bytes.fromhex(room_hex))
    for framed in framed_commits:
        digest.update(hashlib.sha256(strip_length(framed)).digest())
    return digest.hexdigest()


def strip_length(framed):
    pos = 0
    while framed[pos] & 0x80:
        pos += 1
    return bytes(framed[pos + 1:])


def text(document):
    return json.dumps(document)
