"""Compiles a small static data science room and verifies the result."""

import base64
import json

import _tzr_py

spec = {"id": "sql", "attestationProtoBase64": base64.b64encode(b"\x00").decode(), "workerProtocol": 1}
room = {"v1": {"static": {
    "id": "example-room", "title": "Example", "description": "A dataset and a query",
    "participants": [
        {"user": "owner@example.com", "permissions": [{"dataOwner": {"nodeId": "users"}}]},
        {"user": "analyst@example.com", "permissions": [{"analyst": {"nodeId": "count"}}]},
    ],
    "nodes": [
        {"id": "users", "name": "Users", "kind": {"leaf": {"isRequired": True, "kind": {"raw": {}}}}},
        {"id": "count", "name": "Count", "kind": {"computation": {"kind": {"sql": {
            "specificationId": "sql", "statement": "SELECT COUNT(*) FROM users",
            "privacyFilter": {"minimumRowsCount": 10},
            "dependencies": [{"tableName": "users", "nodeId": "users"}]}}}}},
    ],
    "enableDevelopment": False, "enclaveRootCertificatePem": "", "enclaveSpecifications": [spec],
    "dcrSecretIdBase64": None,
}}}

output = _tzr_py.compile_data_science_data_room(json.dumps(room))
print(f"DataRoom: {len(output.data_room)} bytes, {len(output.commits)} commits")
print("verified:", _tzr_py.verify_data_room(output.data_room, output.commits, output.high_level)[:60], "...")
print("node id of a data lab's users dataset:",
      _tzr_py.get_data_lab_node_id(_tzr_py.DataLabNode.Users, ["MDCR_DATA_NODE_NAMES"]))
