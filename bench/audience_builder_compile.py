"""Compiling an audience builder v6 room with every feature on and eight
members (two of each of the four roles, a data partner besides), against
CPython's json.loads of the room's creation text plus one copy of the
compiled bytes, measured in one run (CPU time, best of alternated rounds).

    python3 bench/audience_builder_compile.py [--before PATH.so]"""

import argparse
import json
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "audience_builder"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))

import _tzr_py
from ab_v6_documents import SWITCHES, form
from cpu_time import alternate, load_build

GOAL = 4.0


def every_feature_on(m) -> tuple[str, str]:
    """The creation text of a room with every switch on and the room document
    that creating it gives."""
    record = form(**{switch: True for switch in SWITCHES},
                  publisherEmails=["pub@x.com", "pub2@x.com"],
                  advertiserEmails=["adv@x.com", "adv2@x.com"],
                  observerEmails=["obs@x.com", "obs2@x.com"],
                  agencyEmails=["agy@x.com", "agy2@x.com"],
                  enableAdvertiserAudienceDownload=True,
                  enableRateLimitingOnPublishDataset=True,
                  rateLimitPublishDataWindowSeconds=3600,
                  rateLimitPublishDataNumPerWindow=10,
                  modelEvaluation={"preScopeMerge": ["ROC_CURVE", "DISTANCE_TO_EMBEDDING", "JACCARD"],
                                   "postScopeMerge": ["ROC_CURVE"]})
    creation_text = json.dumps({"v6": record})
    return creation_text, m.create_ab_media_dcr_serialized(creation_text)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--before", help="shared object of a build to measure beside the installed one")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    builds = {"before": load_build(args.before), "after": _tzr_py} if args.before else {"now": _tzr_py}
    creation_text, room = every_feature_on(_tzr_py)
    output = _tzr_py.compile_ab_media_dcr_serialized(room)
    for name, m in builds.items():
        if m.compile_ab_media_dcr_serialized(room) != output:
            sys.exit(f"{name}: the compiled room differs from the installed build's")
    # CPU time, the sides timed in alternation (see cpu_time.py).
    sides = {name: (lambda m=m: m.compile_ab_media_dcr_serialized(room)) for name, m in builds.items()}
    sides["json.loads + copy"] = lambda: (json.loads(creation_text), bytearray(output))
    # What any compile of this room pays: reading the stored document (here
    # to answer its feature list) and handing out bytes of the output's size.
    sides["floor"] = lambda: (_tzr_py.get_ab_media_dcr_features_serialized(room), bytearray(output))
    best = alternate(sides, rounds=args.rounds)
    baseline = best["json.loads + copy"]
    print(f"audience builder v6 room, every feature on, eight members: creation text "
          f"{len(creation_text)} B, room {len(room)} B, compiled {len(output) / 1e6:.2f} MB")
    print(f"  json.loads of the creation text + output copy:  {baseline * 1e3:.3f} ms")
    print(f"  floor, reading the room + output copy:          {best['floor'] * 1e3:.3f} ms "
          f"({best['floor'] / baseline:.2f}x)")
    for name in builds:
        print(f"  {name}: compile_ab_media_dcr_serialized {best[name] * 1e3:.3f} ms = "
              f"{best[name] / baseline:.2f}x (goal: at most {GOAL}x)")


if __name__ == "__main__":
    main()
