"""Create forms of audience builder v6 and v5 rooms and readers of their
compiled rooms."""

import json

import pytest

import _tzr_py as m
from room_helpers import (DRIVER, PYTHON, branch, create_form, elements, grants, ids, image, mounts,  # noqa: F401
                         read_room, static_content)

SWITCHES = ["enableDebugMode", "enableInsights", "enableLookalikeAudiences", "enableRemarketing",
            "enableDataPartner", "enableHideAbsoluteValuesFromInsights", "enableRuleBasedAudiences"]
MEMBERS = ["permission_advertiser_adv@x.com", "permission_publisher_pub@x.com",
           "permission_observer_obs@x.com", "permission_agency_agy@x.com"]


def front_available():
    try:
        m.create_ab_media_dcr_serialized("{}")
    except NotImplementedError:
        return False
    except OSError:
        return True
    return True


# The rooms are created and compiled through the audience builder front.
needs_front = pytest.mark.skipif(not front_available(),
                                 reason="the audience builder front is not in this build")


def form(**changes):
    """The 27 keys of a create form, every switch off (drop-invalid-rows on);
    `changes` replace keys (a value None removes the key)."""
    return create_form("Audience room", SWITCHES, changes)


def create(record, version="v6"):
    return json.loads(m.create_ab_media_dcr_serialized(json.dumps({version: record})))


def compile_document(pb, document):
    return read_room(pb, m.compile_ab_media_dcr_serialized(json.dumps(document)))


def compile_created(pb, record, version="v6"):
    return compile_document(pb, create(record, version))


def quality_member(room):
    return [i for i in ids(room) if i.startswith("permission_quillmoor_")]
