"""Upgrading a stored v0 room of 500 nodes to the latest version (v13) and
compiling the upgraded document, against CPython's json.loads of the v0 text,
measured in one run (CPU time, best of alternated rounds). With --versions,
also the upgrade alone of the same room stored as each version v0 to v12.

    python3 bench/data_science_upgrade.py [--before PATH.so] [--versions]"""

import argparse
import json

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
from cpu_time import alternate, load_build
from data_science_compile import nodes_and_participants
from documents import SPECS, configuration, interactive_room, spec, text

# Upgraded table leaves name this placeholder as their validation enclaves; a
# room that declares it compiles them.
PLACEHOLDER = "NOT_SPECIFIED"


def v0_room_of(count: int) -> str:
    """The nodes and participants of data_science_compile's rooms (a table, a
    raw leaf, a query and a Python script per participant) in a v0 room."""
    nodes, participants = nodes_and_participants(count)
    config = configuration(nodes, participants, specs=SPECS + [spec(PLACEHOLDER, 2)])
    return text(interactive_room("v0", config))


# The configuration keys each version adds to v0's, by the version that adds them.
ADDED_KEYS = {"v2": ["enableServersideWasmValidation", "enableTestDatasets", "enablePostWorker",
                     "enableSqliteWorker"],
              "v3": ["enableSafePythonWorkerStacktrace"], "v5": ["enableAllowEmptyFilesInValidation"],
              "v6": ["enableAirlock"], "v8": ["enableForceSparkValidation"]}


def room_as_version(m, version: str, count: int) -> str:
    """The v0 room of `count` nodes as a room of `version` holding the same:
    the upgraded room's nodes in that version's form (a script names its
    language plainly before v9, and v2 to v6 write its two memory settings)
    and the keys that version has, all off."""
    document = v0_room_of(count)
    if version == "v0":
        return document
    room = json.loads(m.upgrade_data_science_data_room_to_latest(document))["v13"]
    number = int(version[1:])
    if number == 1:
        room = json.loads(document)["v0"]
        room["interactive"]["enableAutomergeFeature"] = False
        return text({version: room})
    config = room["interactive"]["initialConfiguration"]
    for key in [k for since, keys in ADDED_KEYS.items() if number < int(since[1:]) for k in keys]:
        del config[key]
    if number < 9:
        for node in config["nodes"]:
            scripting = node["kind"].get("computation", {}).get("kind", {}).get("scripting")
            if scripting is not None:
                scripting["scriptingLanguage"] = next(iter(scripting["scriptingLanguage"]))
                if number < 7:
                    scripting.update(minimumContainerMemorySize=None,
                                     extraChunkCacheSizeToAvailableMemoryRatio=None)
    return text({version: room})


def upgrade_and_compile(m, document: str):
    upgraded = m.upgrade_data_science_data_room_to_latest(document)
    return m.compile_data_science_data_room(upgraded)


def upgrade_from_each_version(builds: dict, rounds: int) -> None:
    latest = _tzr_py.upgrade_data_science_data_room_to_latest(v0_room_of(500))
    for number in range(13):
        version = f"v{number}"
        document = room_as_version(_tzr_py, version, 500)
        # The room holds the same in every version: it upgrades to the same text.
        assert _tzr_py.upgrade_data_science_data_room_to_latest(document) == latest, version
        best = alternate({name: (lambda m=m, d=document: m.upgrade_data_science_data_room_to_latest(d))
                          for name, m in builds.items()}, rounds=rounds)
        print(f"upgrade of a {version} room of 500 nodes: "
              + "; ".join(f"{name} {best[name] * 1e3:.3f} ms" for name in builds)
              + (f" (after/before {best['after'] / best['before']:.2f})" if "before" in best else ""))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--versions", action="store_true", help="also the upgrade alone from each version")
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": _tzr_py} if args.before else {"now": _tzr_py}
    if args.versions:
        upgrade_from_each_version(builds, args.rounds)
    document = v0_room_of(500)
    output = upgrade_and_compile(_tzr_py, document)
    assert json.loads(output.high_level).keys() == {"v13"}
    # CPU time, the sides timed in alternation (see cpu_time.py).
    sides = {name: (lambda m=m: upgrade_and_compile(m, document)) for name, m in builds.items()}
    sides["json.loads"] = lambda: json.loads(document)
    best = alternate(sides, rounds=args.rounds)
    print(f"v0 room upgraded to v13 and compiled: input {len(document) / 1e6:.2f} MB, 500 nodes, "
          f"compiled room {len(output.data_room) / 1e6:.2f} MB;"
          f" json.loads {best['json.loads'] * 1e3:.2f} ms; "
          + "; ".join(f"{name} {best[name] * 1e3:.2f} ms = {best[name] / best['json.loads']:.2f}x"
                      for name in builds) + " (goal: at most 1.5x)")


if __name__ == "__main__":
    main()
