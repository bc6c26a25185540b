"""Reading v9 and v13 room and commit documents: the forms accepted, the
canonical form written back, and the reader errors with the names these
versions give them."""

import json
import re

import pytest

import _tzr_py as m
from documents_v9 import commit, configuration, interactive_room, raw_leaf, sql, static_room, text


@pytest.fixture(params=["v9", "v10", "v11", "v12", "v13"])
def version(request):
    return request.param


def decode_error(call, *args):
    with pytest.raises(OSError) as info:
        call(*args)
    message = info.value.args[0]
    found = re.fullmatch(r'Failed to decode input: Error\("(.*)", line: \d+, column: \d+\)', message, re.S)
    assert found, message
    return found.group(1)


def room_error(document):
    return decode_error(m.compile_data_science_data_room,
                        document if isinstance(document, str) else text(document))


def config_values(config):
    return list(config.values())


def test_room_reader_errors(version):
    n = version[1:]
    config = configuration([], [])
    cases = [
        ({version: "static"}, "invalid type"),
        ({version: "interactive"}, "invalid type"),
        ({version: "Static"}, "unknown variant `Static`, expected `static` or `interactive`"),
        ({version: {"Interactive": {}}}, "unknown variant `Interactive`, expected `static` or `interactive`"),
        ({version: None}, None),
        ({version: [config]}, None),
        ({version: {}}, None),
        ({version: {"static": config, "interactive": {}}}, None),
        ({version: {"interactive": "x"}},
         f'invalid type: string \\"x\\", expected struct InteractiveDataScienceDataRoomV{n}'),
        ({version: {"interactive": [config, []]}},
         f"invalid length 2, expected struct InteractiveDataScienceDataRoomV{n} with 3 elements"),
        ({version: {"interactive": [config, [], False, 1]}}, None),
        ({version: {"interactive": {"initialConfiguration": config, "commits": []}}},
         "missing field `enableAutomergeFeature`"),
        ({version: {"interactive": {"enableAutomergeFeature": True}}},
         "missing field `initialConfiguration`"),
        ({version: {"interactive": {"initialConfiguration": config}}}, "missing field `commits`"),
        ({version: {"interactive": {"initialConfiguration": config,
                                    "enableAutomergeFeature": 1, "commits": []}}},
         "invalid type: integer `1`, expected a boolean"),
        ({version: {"interactive": {"initialConfiguration": config, "enableAutomergeFeature": "true",
                                    "commits": []}}}, "invalid type"),
        ({version: {"interactive": {"initialConfiguration": config, "enableAutomergeFeature": None,
                                    "commits": []}}}, "invalid type"),
        ({version: {"interactive": {"initialConfiguration": config, "enableAutomergeFeature": True,
                                    "commits": None}}}, "invalid type"),
        ({version: {"static": "x"}},
         f'invalid type: string \\"x\\", expected struct DataScienceDataRoomConfigurationV{n}'),
        ({version: {"static": config_values(config)[:8]}},
         f"invalid length 8, expected struct DataScienceDataRoomConfigurationV{n} with 17 elements"),
        ({version: {"static": config_values(config) + [False, True]}}, None),
        ({version: {"static": {k: v for k, v in config.items() if k not in ("title", "enableTestDatasets")}}},
         "missing field `title`"),
        ({version: {"static": {k: v for k, v in config.items() if k not in ("enableTestDatasets",
                                                                             "enableAirlock")}}},
         "missing field `enableTestDatasets`"),
        ({version: {"static": {**config, "enableForceSparkValidation": None}}}, "invalid type"),
        ({version: {"static": {**config, "enableDevelopment": 1}}}, "invalid type"),
        ({version: {"static": {**config, "dcrSecretIdBase64": 5}}}, "invalid type"),
    ]
    for document, expected in cases:
        error = room_error(document)
        if expected is not None:
            assert error.startswith(expected), (document, error)
    # Repeated keys are refused before their second value is read.
    config_text = json.dumps(config)
    doubled = config_text[:-1] + ', "dcrSecretIdBase64": null, "enableDevelopment": false}'
    assert room_error('{"%s": {"static": %s}}' % (version, doubled)) == "duplicate field `dcrSecretIdBase64`"
    doubled = ('{"%s": {"interactive": {"commits": [], "initialConfiguration": %s, "commits": []}}}'
               % (version, config_text))
    assert room_error(doubled) == "duplicate field `commits`"


def test_room_forms_read_alike(version):
    config = configuration([raw_leaf("r", "R")], [])
    canonical = m.compile_data_science_data_room(text(static_room(version, config))).high_level
    values = config_values({**config, "enableForceSparkValidation": False})
    for document in [
        {version: {"static": values}},
        {version: {"static": values[:16]}},
        {version: {"static": {**dict(reversed(list(config.items()))), "Title": "ignored", "x": {"y": [1]}}}},
    ]:
        assert m.compile_data_science_data_room(text(document)).high_level == canonical
    # Text and bytes give the same room.
    raw = text(static_room(version, config)).encode()
    output = m.compile_data_science_data_room(raw.decode())
    assert m.verify_data_room(output.data_room, [], raw) == canonical.decode()
    interactive = m.compile_data_science_data_room(text({version: {"interactive": [config, [], False]}}))
    assert json.loads(interactive.high_level)[version]["interactive"]["enableAutomergeFeature"] is False
    assert list(json.loads(interactive.high_level)[version]) == ["interactive"]
    assert json.loads(canonical)[version]["static"]["dcrSecretIdBase64"] is None
    empty_secret = m.compile_data_science_data_room(text(static_room(version,
                                                                     {**config, "dcrSecretIdBase64": ""})))
    assert json.loads(empty_secret.high_level)[version]["static"]["dcrSecretIdBase64"] == ""


def commit_error(version, document, context):
    return decode_error(m.compile_data_science_commit,
                        document if isinstance(document, str) else text(document),
                        context)


def test_commit_reader_errors(version):
    n = version[1:]
    room = interactive_room(version, configuration([raw_leaf("r", "R")], []))
    context = m.compile_data_science_data_room(text(room)).commit_context
    good = commit("c1", sql("a", "A", "SELECT 1", []))
    change = good["kind"]["addComputation"]
    cases = [
        ("x", f'invalid type: string \\"x\\", expected struct DataScienceCommitV{n}'),
        (list(good.values())[:4], f"invalid length 4, expected struct DataScienceCommitV{n} with 5 elements"),
        (list(good.values()) + [1], None),
        ({**good, "kind": "addComputation"}, "invalid type"),
        ({**good, "kind": {"addComputations": change}},
         "unknown variant `addComputations`, expected `addComputation`"),
        ({**good, "kind": "removeComputation"},
         "unknown variant `removeComputation`, expected `addComputation`"),
        ({k: v for k, v in good.items() if k != "historyPin"}, "missing field `historyPin`"),
        ({**good, "historyPin": None}, "invalid type"),
        ({**good, "kind": {"addComputation": "x"}},
         'invalid type: string \\"x\\", expected struct AddComputationCommitV9'),
        ({**good, "kind": {"addComputation": list(change.values())[:2]}},
         "invalid length 2, expected struct AddComputationCommitV9 with 3 elements"),
        ({**good, "kind": {"addComputation": {"node": change["node"], "analysts": []}}},
         "missing field `enclaveSpecifications`"),
    ]
    for document, expected in cases:
        error = commit_error(version, {version: document}, context)
        if expected is not None:
            assert error.startswith(expected), (document, error)
    doubled = text({version: good})[:-2] + ', "id": "again"}}'
    assert commit_error(version, doubled, context) == "duplicate field `id`"
    # A second key after the commit kind's value.
    two_kinds = text({version: {**good, "kind": "KIND"}}).replace(
        '"KIND"', '{"addComputation": %s, "other": 1}' % json.dumps(change))
    commit_error(version, two_kinds, context)


def test_commit_forms_read_alike(version):
    room = interactive_room(version, configuration([raw_leaf("r", "R")], []))
    context = m.compile_data_science_data_room(text(room)).commit_context
    good = commit("c1", sql("a", "A", "SELECT 1", []), analysts=[])
    canonical = m.compile_data_science_commit(text({version: good}), context)
    change = good["kind"]["addComputation"]
    for document in [
        dict(reversed(list(good.items()))),
        {**good, "extra": [1, {"a": None}]},
        list(good.values()),
        {**good, "kind": {"addComputation": {**change, "comment": "x"}}},
        {**good, "kind": {"addComputation": list(change.values())}},
    ]:
        out = m.compile_data_science_commit(text({version: document}), context)
        assert out.high_level == canonical.high_level and out.commit == canonical.commit
    written = json.loads(canonical.high_level)[version]
    assert list(written) == ["id", "name", "enclaveDataRoomId", "historyPin", "kind"]
    assert list(written["kind"]["addComputation"]) == ["node", "analysts", "enclaveSpecifications"]
    compact = json.dumps(json.loads(canonical.high_level), separators=(",", ":"), ensure_ascii=False)
    assert canonical.high_level == compact.encode()
