"""Compiling lookalike rooms (compute v3 with every switch on, and the
legacy room v2), each against CPython's json.loads of the stored room plus
one copy of the compiled bytes, measured in one run (CPU time, best of
alternated rounds).

    python3 bench/lookalike_compile.py [--before PATH.so] [--rounds N]"""

import json

import _tzr_py
import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
from cpu_time import builds_from_arguments, compare_room_compile
from lal_documents import create_form, legacy_room

SWITCHES = {"enableAuditLogRetrieval": True, "enableDevComputations": True, "enableDebugMode": True,
            "modelEvaluation": {"preScopeMerge": ["ROC_CURVE"], "postScopeMerge": ["ROC_CURVE"]}}


def stored_rooms(m) -> dict[str, str]:
    """The stored rooms (their texts) that creating each form gives."""
    forms = {
        "compute v3, every switch on": {"v3": {"v3": create_form(**SWITCHES)}},
        "legacy v2": {"v2": legacy_room(enableDownloadByPublisher=True, enableOverlapInsights=True,
                                        enableAuditLogRetrieval=True)},
    }
    return {name: m.create_lookalike_media_data_room_serialized(json.dumps(form))
            for name, form in forms.items()}


def main() -> None:
    builds, rounds = builds_from_arguments(__doc__.splitlines()[0], _tzr_py)
    for name, stored in stored_rooms(_tzr_py).items():
        output = _tzr_py.compile_lookalike_media_data_room_serialized(stored)
        print(f"lookalike {name}: stored room {len(stored)} B, room {len(output)} B")
        compare_room_compile(builds, rounds, "compile_lookalike_media_data_room_serialized", stored,
                             stored, "get_lookalike_media_data_room_features_serialized", "stored room")


if __name__ == "__main__":
    main()
