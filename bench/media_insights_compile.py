"""Compiling a media insights v5 room with every feature on, against CPython's
json.loads of the room's creation text plus one copy of the compiled bytes,
measured in one run (CPU time, best of alternated rounds).

    python3 bench/media_insights_compile.py [--before PATH.so]"""

import json

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
from cpu_time import builds_from_arguments, compare_room_compile
from v5_documents import SWITCHES, creation

GOAL = 4.0


def every_feature_on(m) -> tuple[str, str]:
    """The creation text of a room with every switch on and the room document
    that creating it gives."""
    record = creation(**{switch: True for switch in SWITCHES},
                      modelEvaluation={"preScopeMerge": ["ROC_CURVE", "DISTANCE_TO_EMBEDDING", "JACCARD"],
                                       "postScopeMerge": ["ROC_CURVE"]})
    creation_text = json.dumps({"v5": record})
    return creation_text, m.create_media_insights_dcr_serialized(creation_text)


def main() -> None:
    builds, rounds = builds_from_arguments(__doc__.splitlines()[0], _tzr_py)
    creation_text, room = every_feature_on(_tzr_py)
    print(f"media insights v5 room, every feature on: creation text {len(creation_text)} B, "
          f"room {len(room)} B")
    compare_room_compile(builds, rounds, "compile_media_insights_dcr_serialized", room, creation_text,
                         "get_media_insights_dcr_features_serialized", "creation text", GOAL)


if __name__ == "__main__":
    main()
