"""Stored rooms of every data science version brought to v13, the latest, one
step at a time: what each room holds carries over, the upgraded room
compiles as a v13 room, and a v13 room comes back unchanged."""

import json

import pytest

import _tzr_py as m
from documents import analyst, commit, owner, participant, raw_leaf, spec, sql, table_leaf
from documents_v9 import SPECS, table

# The keys each version's configuration adds to v0's nine, by the version
# that brings them, with the value the rooms below hold.
ADDED_KEYS = {
    "v2": {"enableServersideWasmValidation": True, "enableTestDatasets": True, "enablePostWorker": True,
           "enableSqliteWorker": True},
    "v3": {"enableSafePythonWorkerStacktrace": True},
    "v5": {"enableAllowEmptyFilesInValidation": False},
    "v6": {"enableAirlock": True},
    "v8": {"enableForceSparkValidation": True},
}
# The step into v9 turns force-Spark off whatever the v8 room held.
RESET_BY = {"enableForceSparkValidation": "v9"}
VERSIONS = [f"v{n}" for n in range(13)]
V13_KEYS = ["id", "title", "description", "participants", "nodes", "enableDevelopment",
            "enclaveRootCertificatePem",
            "enclaveSpecifications", "dcrSecretIdBase64",
            "enableServersideWasmValidation", "enableTestDatasets",
            "enablePostWorker", "enableSqliteWorker", "enableSafePythonWorkerStacktrace",
            "enableAllowEmptyFilesInValidation", "enableAirlock", "enableForceSparkValidation"]
# Upgraded v0 and v1 tables name this placeholder as their validation
# enclaves; rooms that declare it compile them.
PLACEHOLDER = "NOT_SPECIFIED"


def number(version):
    return int(version[1:])


def configuration(version):
    table_node = (table_leaf("t", "Table", [("id", "integer", False)]) if number(version) < 2
                  else table("t", "Table", python=PLACEHOLDER, static=PLACEHOLDER))
    config = {
        "id": "room-1", "title": "Clean room", "description": "A room for tests",
        "participants": [participant("owner@x", owner("r"), owner("t")),
                         participant("analyst@x", analyst("q"))],
        "nodes": [raw_leaf("r", "Raw"), table_node,
                  sql("q", "Query", "SELECT * FROM t", [("t", "t"), ("r", "r")])],
        "enableDevelopment": True, "enclaveRootCertificatePem": "-----BEGIN CERTIFICATE-----\n",
        "enclaveSpecifications": SPECS + [spec(PLACEHOLDER, 2)], "dcrSecretIdBase64": "c2VjcmV0",
    }
    for since, keys in ADDED_KEYS.items():
        if number(version) >= number(since):
            config.update(keys)
    return config


def room(version, interactive):
    config = configuration(version)
    if not interactive:
        return {version: {"static": config}}
    body = {"initialConfiguration": config, "commits": [
        commit("c1", sql("n", "New", "SELECT 1", [("r", "r")]), analysts=["analyst@x", "new@x"])]}
    if version != "v0":
        body["enableAutomergeFeature"] = True
    return {version: {"interactive": body}}


@pytest.mark.parametrize("interactive", [False, True], ids=["static", "interactive"])
@pytest.mark.parametrize("version", VERSIONS)
def test_every_version_upgrades_to_v13(version, interactive):
    document = room(version, interactive)
    upgraded = json.loads(m.upgrade_data_science_data_room_to_latest(json.dumps(document)))
    assert list(upgraded) == ["v13"]
    form = "interactive" if interactive else "static"
    assert list(upgraded["v13"]) == [form]
    body = upgraded["v13"][form]
    config = body["initialConfiguration"] if interactive else body
    assert list(config) == V13_KEYS

    # What the room held carries over; what later versions add starts off.
    source = configuration(version)
    for key in ("id", "title", "description", "participants", "enableDevelopment",
                "enclaveRootCertificatePem",
                "enclaveSpecifications", "dcrSecretIdBase64"):
        assert config[key] == source[key], key
    assert [(n["id"], n["name"]) for n in config["nodes"]] == [("r", "Raw"), ("t", "Table"), ("q", "Query")]
    assert config["nodes"][0] == source["nodes"][0] and config["nodes"][2] == source["nodes"][2]
    validation = config["nodes"][1]["kind"]["leaf"]["kind"]["table"]["validationNode"]
    assert (validation["pythonSpecificationId"], validation["staticContentSpecificationId"]) == (
        PLACEHOLDER, PLACEHOLDER)
    for since, keys in ADDED_KEYS.items():
        for key, value in keys.items():
            kept = number(version) >= number(RESET_BY.get(key, since))
            assert config[key] == (value if kept else False), key
    if interactive:
        assert body["commits"] == document[version]["interactive"]["commits"]
        assert body["enableAutomergeFeature"] is (version != "v0")

    # The upgraded room compiles as a v13 room, its commit at the root pin.
    output = m.compile_data_science_data_room(json.dumps(upgraded))
    assert json.loads(output.high_level) == upgraded
    assert len(output.commits) == (1 if interactive else 0)
    assert m.verify_data_room(output.data_room, output.commits,
                              output.high_level) == output.high_level.decode()
    # A v13 room is already the latest: it comes back as it is.
    latest = output.high_level.decode()
    assert m.upgrade_data_science_data_room_to_latest(latest) == latest

