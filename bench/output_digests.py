"""SHA-256 digests of the compiled bytes of a fixed table of rooms, to check
that a speed-up leaves every output byte for byte as it was.

    python bench/output_digests.py write FILE   # from the build to compare against
    python bench/output_digests.py check FILE   # after a change: lists what differs

A room whose front is not in the build records the error it raised, so the
table stays the same across builds. Rooms of the table that a stored table
lacks (written before they were added) are listed, not compared."""

import hashlib
import itertools
import json
import pathlib
import sys

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py as m
import v5_documents as mi
import ab_v6_documents as ab
import lal_documents as lal
import lab_documents as lab
import data_science_compile as ds
import documents as dsd
import documents_v6 as dsd6
import documents_v9 as dsd9
import data_science_upgrade as dsu
import test_upgrade_chain as chain
from test_rooms_v0_v1 import full_room_nodes
from test_mi_v0_to_v4 import SWITCHES as MI_OLD_SWITCHES
from test_mi_v0_to_v4 import creation as mi_old_creation

MODEL_EVALUATION = {"preScopeMerge": ["ROC_CURVE", "DISTANCE_TO_EMBEDDING", "JACCARD"],
                    "postScopeMerge": ["ROC_CURVE"]}


def outcome(compile_room):
    try:
        data = compile_room()
    except Exception as error:  # noqa: BLE001 - the error is part of the outcome
        return f"{type(error).__name__}: {error}"
    if hasattr(data, "data_room"):  # a data science compile's output object
        data = data.data_room + b"".join(data.commits) + data.high_level
    if isinstance(data, str):
        data = data.encode()
    return hashlib.sha256(data).hexdigest()


def media_insights_rooms():
    for bits in itertools.product([False, True], repeat=len(mi.SWITCHES)):
        switches = dict(zip(mi.SWITCHES, bits))
        name = "mi-v5-" + "".join("1" if b else "0" for b in bits)
        for label, extra in (("", {}), ("-eval", {"modelEvaluation": MODEL_EVALUATION})):
            record = mi.creation(**switches, **extra)
            yield name + label, lambda r=record: m.compile_media_insights_dcr_serialized(
                m.create_media_insights_dcr_serialized(json.dumps({"v5": r})))


def older_media_insights_rooms():
    for version, switches in sorted(MI_OLD_SWITCHES.items()):
        for label, on in (("off", False), ("on", True)):
            record = mi_old_creation(version, **{switch: on for switch in switches})
            yield f"mi-v{version}-{label}", lambda v=version, r=record: (
                m.compile_media_insights_dcr_serialized(
                    m.create_media_insights_dcr_serialized(json.dumps({f"v{v}": r}))))


def audience_builder_rooms():
    for switches in ([], ab.SWITCHES, ab.SWITCHES[:3], ab.SWITCHES[3:]):
        record = ab.form(**{s: True for s in switches})
        yield "ab-v6-" + "+".join(switches), lambda r=record: m.compile_ab_media_dcr_serialized(
            m.create_ab_media_dcr_serialized(json.dumps({"v6": r})))


def lookalike_rooms():
    feature_sets = [[], ["ENABLE_DEBUG_MODE", "ENABLE_MODEL_PERFORMANCE_EVALUATION"],
                    ["ENABLE_AUDIT_LOG_RETRIEVAL", "ENABLE_DEV_COMPUTATIONS"]]
    for version in ("v1", "v3"):
        for features in feature_sets:
            def compile_room(version=version, features=features):
                document = lal.room_with(lal.create(version, lal.create_form()), features=features)
                return m.compile_lookalike_media_data_room_serialized(json.dumps(document))
            yield f"lal-{version}-" + "+".join(features), compile_room
    yield "lal-v0", lambda: m.compile_lookalike_media_data_room_serialized(
        json.dumps(lal.create("v0", lal.v0_create_form())))
    yield "lal-v2", lambda: m.compile_lookalike_media_data_room_serialized(
        json.dumps(lal.create("v2", lal.create_form())))
    for legacy in ("v0", "v1", "v2"):
        for changes in ({}, {"agencyEmails": ["agency@x.com"], "observerEmails": ["obs@x.com"]}):
            yield f"lal-legacy-{legacy}-" + "+".join(changes), (
                lambda t=legacy, c=changes: m.compile_lookalike_media_data_room_serialized(
                    json.dumps({t: lal.legacy_room(**c)})))


def older_audience_builder_rooms():
    for version in ("v0", "v1", "v2", "v3", "v4", "v5"):
        for label, switches in (("off", []), ("on", ab.SWITCHES)):
            record = ab.form(**{s: True for s in switches})
            yield f"ab-{version}-{label}", lambda v=version, r=record: (
                m.compile_ab_media_dcr_serialized(
                    m.create_ab_media_dcr_serialized(json.dumps({v: r}))))


def data_lab_rooms():
    for version in range(11):
        for changes in ({}, {"hasDemographics": True, "hasEmbeddings": True}):
            def compile_room(version=version, changes=changes):
                return m.compile_data_lab_serialized(lab.text(lab.create(version, **changes)))
            yield f"lab-v{version}-" + "+".join(changes), compile_room


def data_science_rooms():
    yield "ds-v1-500", lambda: m.compile_data_science_data_room(ds.room_of(500))
    yield "ds-v13-500", lambda: m.compile_data_science_data_room(ds.v13_room_of(500))
    # A small room of every version compiled as it was stored: from v2 on its
    # owner holds a validated table, whose report grants some versions add.
    for version in chain.VERSIONS:
        for interactive in (False, True):
            document = json.dumps(chain.room(version, interactive))
            yield (f"ds-{version}-{'interactive' if interactive else 'static'}",
                   lambda d=document: m.compile_data_science_data_room(d))


def data_science_upgrades():
    """Stored rooms of every version brought to the latest: the upgraded text,
    then the text with its compile."""
    documents = {f"{version}-{'interactive' if interactive else 'static'}":
                 json.dumps(chain.room(version, interactive))
                 for version in chain.VERSIONS for interactive in (False, True)}
    for version in ("v0", "v1"):
        # Every node kind of the first model.
        config = dsd.configuration(full_room_nodes(), [dsd.participant("owner@x", dsd.owner("t")),
                                                       dsd.participant("analyst@x", dsd.analyst("s"))],
                                   specs=dsd.SPECS + [dsd.spec(chain.PLACEHOLDER, 2)])
        added = dsd.commit("c1", dsd.sql("n", "New", "SELECT 1", [("t", "t")]), analysts=["analyst@x", "n@x"])
        documents[f"{version}-kinds"] = dsd.text(dsd.interactive_room(version, config, [added]))
    for version in ("v5", "v6", "v7", "v8"):
        # Every node kind of the V2 and V6 node models, and a commit.
        config = dsd6.configuration(version, dsd6.kind_nodes(version), dsd6.every_kind_participants())
        added = dsd.commit("c1", dsd.sql("n", "New", "SELECT 1", [("creds", "creds")]),
                           analysts=["analyst@x", "n@x"])
        documents[f"{version}-kinds"] = dsd.text(dsd6.interactive_room(version, config,
                                                                       [added], automerge=True))
    documents["v0-500"] = dsu.v0_room_of(500)
    for name, document in documents.items():
        yield f"ds-upgrade-{name}", lambda d=document: m.upgrade_data_science_data_room_to_latest(d)
        yield f"ds-upgrade-{name}-compiled", lambda d=document: dsu.upgrade_and_compile(m, d)


OTHER_ROOM_HEX = "beef01"


def history_commits(version, count):
    """Commit documents of a growing history, each with the pin the module's
    own outputs give: mostly written against the latest state, every seventh
    three states back, two naming another room id (the first of them against
    that room's empty history), analysts old, new and repeated."""
    table = "users" if version == "v6" else "t0"
    if version == "v1":
        config = dsd.configuration(*ds.nodes_and_participants(40), room_id="room-1")
    elif version == "v6":
        config = dsd6.configuration("v6", dsd6.v6_kind_nodes(), [
            dsd.participant(f"user{i}@example.com", dsd.owner("users"), dsd.analyst("py")) for i in range(4)])
    else:
        config = dsd9.configuration(*ds.v13_nodes_and_participants(48))
    room = lambda commits: dsd.text(dsd.interactive_room(version, config, commits))  # noqa: E731
    context = m.compile_data_science_data_room(room([])).commit_context
    digests, pins, documents = [], [dsd.empty_history_pin()], []
    for k in range(count):
        room_hex = OTHER_ROOM_HEX if k in (20, 21) else dsd.ROOM_ID_HEX
        pin = pins[-4] if k % 7 == 6 else pins[-1]
        if k == 20:
            pin = dsd.empty_history_pin(room_hex)
        analysts = [f"user{k % 10}@example.com",
                    f"guest{k}@example.com"] + (["user0@example.com"] * (k % 5 == 0))
        node = dsd.sql(f"c{k}", f"Commit node {k}", f"SELECT id FROM {table}", [(table, table)])
        document = dsd.commit(f"commit{k}", node, analysts=analysts, pin=pin, room_hex=room_hex)
        out = m.compile_data_science_commit(dsd.text({version: document}), context)
        context = out.commit_context
        digests.append(hashlib.sha256(dsd.strip_length(out.commit)).digest())
        pins.append(hashlib.sha256(bytes.fromhex(room_hex) + b"".join(digests)).hexdigest())
        documents.append(document)
    return room, documents


def data_science_histories():
    for version in ("v1", "v6", "v13"):
        def whole_room(version=version):
            room, documents = history_commits(version, 60)
            return m.compile_data_science_data_room(room(documents))

        def commit_by_commit(version=version):
            # Commits compiled one by one from a context; twice against one
            # context (a branch), and a refused commit between two.
            room, documents = history_commits(version, 60)
            context = m.compile_data_science_data_room(room(documents[:30])).commit_context
            outputs = []
            for document in documents[30:]:
                again = m.compile_data_science_commit(dsd.text({version: document}), context)
                try:
                    m.compile_data_science_commit(dsd.text({version: dict(document, historyPin="00" * 32)}),
                                                  context)
                except Exception as error:  # noqa: BLE001 - the error is part of the outcome
                    outputs.append(str(error).encode())
                out = m.compile_data_science_commit(dsd.text({version: document}), context)
                outputs += [again.commit, out.commit, out.high_level]
                context = out.commit_context
            return b"".join(outputs)
        yield f"ds-{version}-history-room", whole_room
        yield f"ds-{version}-history-commits", commit_by_commit


def digests():
    table = {}
    for rooms in (media_insights_rooms, older_media_insights_rooms, audience_builder_rooms,
                  older_audience_builder_rooms, lookalike_rooms, data_lab_rooms,
                  data_science_rooms, data_science_histories, data_science_upgrades):
        for name, compile_room in rooms():
            table[name] = outcome(compile_room)
    return table


def main(action, path):
    table = digests()
    if action == "write":
        pathlib.Path(path).write_text(json.dumps(table, indent=1, sort_keys=True) + "\n")
        print(f"{len(table)} rooms written")
        return 0
    stored = json.loads(pathlib.Path(path).read_text())
    # A room the stored table lacks was added to the table after it was written.
    differing = sorted(k for k in stored.keys() if stored.get(k) != table.get(k))
    for name in differing:
        print(f"differs: {name}: {stored.get(name)} -> {table.get(name)}")
    unchecked = sorted(table.keys() - stored.keys())
    if unchecked:
        print(f"not in the stored table (not compared): {', '.join(unchecked)}")
    print(f"{len(table)} rooms, {len(differing)} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
