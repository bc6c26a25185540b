"""Compiling a media insights v5 room with every feature on, against CPython's
json.loads of the room's creation text plus one copy of the compiled bytes,
measured in one run (best of several repeats).

    python bench/media_insights_compile.py   # with the module installed"""

import json
import pathlib
import sys
import timeit

TESTS = pathlib.Path(__file__).resolve().parents[1] / "tests"
# The room documents of the media insights tests, and the helpers they build on.
sys.path.insert(0, str(TESTS))
sys.path.insert(0, str(TESTS / "media_insights"))

import _tzr_py  # noqa: E402
from v5_documents import SWITCHES, creation  # noqa: E402

GOAL = 3.0


def every_feature_on() -> tuple[str, str]:
    """The creation text of a room with every switch on and the room document
    that creating it gives."""
    record = creation(**{switch: True for switch in SWITCHES},
                      modelEvaluation={"preScopeMerge": ["ROC_CURVE", "DISTANCE_TO_EMBEDDING", "JACCARD"],
                                       "postScopeMerge": ["ROC_CURVE"]})
    creation_text = json.dumps({"v5": record})
    return creation_text, _tzr_py.create_media_insights_dcr_serialized(creation_text)


def main(repeat: int = 15, number: int = 50) -> None:
    creation_text, room = every_feature_on()
    output = _tzr_py.compile_media_insights_dcr_serialized(room)
    # Alternating the two keeps a change in the shared machine's load from
    # favouring either; the best batch of each counts.
    ours, theirs, floors = [], [], []
    for _ in range(repeat):
        ours.append(timeit.timeit(lambda: _tzr_py.compile_media_insights_dcr_serialized(room), number=number))
        theirs.append(timeit.timeit(lambda: (json.loads(creation_text), bytearray(output)), number=number))
        # What any compile of this room pays: reading the stored document
        # (here to answer its feature list) and handing out bytes of the
        # output's size.
        floors.append(timeit.timeit(
            lambda: (_tzr_py.get_media_insights_dcr_features_serialized(room), bytearray(output)),
            number=number))
    compile_time, baseline, floor = min(ours) / number, min(theirs) / number, min(floors) / number
    print(f"media insights v5 room, every feature on: creation text {len(creation_text)} B, "
          f"room {len(room)} B, compiled {len(output) / 1e6:.2f} MB")
    print(f"  compile_media_insights_dcr_serialized:          {compile_time * 1e3:.3f} ms")
    print(f"  json.loads of the creation text + output copy:  {baseline * 1e3:.3f} ms")
    print(f"  floor, reading the room + output copy:          {floor * 1e3:.3f} ms "
          f"({floor / baseline:.2f}x)")
    print(f"  ratio: {compile_time / baseline:.2f}x (goal: within {GOAL}x)")


if __name__ == "__main__":
    main()
