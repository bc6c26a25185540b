"""Compiling an audience builder v6 room with every feature on and eight
members (two of each of the four roles, a data partner besides), against
CPython's json.loads of the room's creation text plus one copy of the
compiled bytes, measured in one run (CPU time, best of alternated rounds).

    python3 bench/audience_builder_compile.py [--before PATH.so]"""

import json

import helper_paths  # noqa: F401 (the tests' document helpers on sys.path)
import _tzr_py
from ab_v6_documents import SWITCHES, form
from cpu_time import builds_from_arguments, compare_room_compile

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
    builds, rounds = builds_from_arguments(__doc__.splitlines()[0], _tzr_py)
    creation_text, room = every_feature_on(_tzr_py)
    print(f"audience builder v6 room, every feature on, eight members: creation text "
          f"{len(creation_text)} B, room {len(room)} B")
    compare_room_compile(builds, rounds, "compile_ab_media_dcr_serialized", room, creation_text,
                         "get_ab_media_dcr_features_serialized", "creation text", GOAL)


if __name__ == "__main__":
    main()
