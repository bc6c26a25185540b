"""A tour of the data science functions of _tzr_py.

1. A static room: compiled once, verified.
2. An interactive room that grows by two commits, each chained to the room's
   history by its history pin; then the whole room is compiled and verified.
3. The upgrade of a stored room to the latest document version.
4. The node id of a data lab's dataset, as media rooms name it.

docs/reference.md describes every function used here.
"""

import base64
import hashlib
import json

import _tzr_py

# An enclave specification names the enclave image a computation runs in. Its
# attestation is a length-delimited AttestationSpecification; b"\x00" is an
# empty one, enough to compile (a real room carries the platform's).
SQL = {"id": "sql", "attestationProtoBase64": base64.b64encode(b"\x00").decode(), "workerProtocol": 1}


def sql_node(node_id, statement):
    return {"id": node_id, "name": node_id, "kind": {"computation": {"kind": {"sql": {
        "specificationId": "sql", "statement": statement, "privacyFilter": {"minimumRowsCount": 10},
        "dependencies": [{"tableName": "users", "nodeId": "users"}]}}}}}


configuration = {
    "id": "example-room", "title": "Example", "description": "A dataset and a query",
    "participants": [
        {"user": "owner@example.com", "permissions": [{"dataOwner": {"nodeId": "users"}}]},
        {"user": "analyst@example.com", "permissions": [{"analyst": {"nodeId": "count"}}]},
    ],
    "nodes": [
        {"id": "users", "name": "Users", "kind": {"leaf": {"isRequired": True, "kind": {"raw": {}}}}},
        sql_node("count", "SELECT COUNT(*) FROM users"),
    ],
    "enableDevelopment": False, "enclaveRootCertificatePem": "", "enclaveSpecifications": [SQL],
    "dcrSecretIdBase64": None,
}

# 1. A static room: its configuration is fixed when it is created, so it
#    compiles to a DataRoom and no commits.
static_room = {"v1": {"static": configuration}}
output = _tzr_py.compile_data_science_data_room(json.dumps(static_room))
print(f"static room: DataRoom of {len(output.data_room)} bytes, {len(output.commits)} commits")
verified = _tzr_py.verify_data_room(output.data_room, output.commits, output.high_level)
assert json.loads(verified) == static_room
print("  verified: the DataRoom is what the document compiles to")

# 2. An interactive room grows by commits. Each commit names the room by the id
#    the platform gave it when it was published (hexadecimal; any bytes here)
#    and the state of the room's history it was written against, its history
#    pin: SHA-256 over the room id, then over the SHA-256 of every commit
#    compiled before it (the commit bytes without their length prefix).
ROOM_ID = bytes.fromhex("a1b2c3d4")


def history_pin(framed_commits):
    digest = hashlib.sha256(ROOM_ID)
    for framed in framed_commits:
        start = next(i for i, byte in enumerate(framed) if byte < 0x80) + 1  # skip the varint length
        digest.update(hashlib.sha256(framed[start:]).digest())
    return digest.hexdigest()


def add_computation(commit_id, node, analyst, compiled_so_far):
    return {"id": commit_id, "name": "Add " + node["id"], "enclaveDataRoomId": ROOM_ID.hex(),
            "historyPin": history_pin(compiled_so_far),
            "kind": {"addComputation": {"node": node, "analysts": [analyst], "enclaveSpecifications": []}}}


def interactive(commits):
    return {"v1": {"interactive": {"initialConfiguration": configuration, "commits": commits,
                                   "enableAutomergeFeature": False}}}


# The room as created, then each commit compiled against the context the
# previous step returned (what an application does as the room grows).
context = _tzr_py.compile_data_science_data_room(json.dumps(interactive([]))).commit_context
commits, compiled = [], []
for commit_id, node in [("c1", sql_node("adults", "SELECT * FROM users WHERE age >= 18")),
                        ("c2", sql_node("total", "SELECT SUM(amount) FROM users"))]:
    commit = add_computation(commit_id, node, "analyst@example.com", compiled)
    commit_output = _tzr_py.compile_data_science_commit(json.dumps({"v1": commit}), context)
    _tzr_py.verify_configuration_commit(commit_output.commit, commit_output.high_level, context)
    context = commit_output.commit_context
    commits.append(commit)
    compiled.append(commit_output.commit)
print(f"commits c1, c2 compiled one at a time and verified; pin after them: {history_pin(compiled)[:16]}...")

# The stored document holds the commits; compiling it whole gives the same commits.
output = _tzr_py.compile_data_science_data_room(json.dumps(interactive(commits)))
assert output.commits == compiled
print(f"interactive room: DataRoom of {len(output.data_room)} bytes, {len(output.commits)} commits")
_tzr_py.verify_data_room(output.data_room, output.commits, output.high_level)
print("  verified: the DataRoom and both commits are what the document compiles to")

# 3. Upgrading moves a stored document version by version to the latest
#    (v13); each step sets the settings its version introduces to off. The
#    upgraded room compiles like any v13 room.
latest = json.loads(_tzr_py.upgrade_data_science_data_room_to_latest(json.dumps(static_room)))
upgraded = latest["v13"]["static"]
assert upgraded["nodes"] == configuration["nodes"] and upgraded["enableAirlock"] is False
output = _tzr_py.compile_data_science_data_room(json.dumps(latest))
print(f"upgraded to {next(iter(latest))}: DataRoom of {len(output.data_room)} bytes")

# 4. Media rooms name a data lab's datasets by node id. Labs created from
#    version v7 on carry the feature flag MDCR_DATA_NODE_NAMES and use the
#    short names; older labs use the "dataset_" names.
for flags in (["MDCR_DATA_NODE_NAMES"], []):
    node_id = _tzr_py.get_data_lab_node_id(_tzr_py.DataLabNode.Users, flags)
    print(f"data lab node id of the users dataset with flags {flags}: {node_id!r}")
