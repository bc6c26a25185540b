"""Creation documents of media insights v5 rooms and readers of their compiled rooms."""

import json

import _tzr_py as m
from room_helpers import (branch, create_form, elements, grants, ids, image, mounts, read_room,  # noqa: F401
                         static_content)

SWITCHES = ["enableDebugMode", "enableInsights", "enableLookalike", "enableRetargeting",
            "enableDataPartner", "hideAbsoluteValuesFromInsights", "enableExclusionTargeting"]


def creation(**changes):
    """The 26 keys of a v5 creation record, every switch off; `changes` replace keys
    (a value None removes the key)."""
    return create_form("Campaign room", SWITCHES, changes)


def create(record):
    return json.loads(m.create_media_insights_dcr_serialized(json.dumps({"v5": record})))


def compile_document(pb, document):
    return read_room(pb, m.compile_media_insights_dcr_serialized(json.dumps(document)))


def compile_created(pb, record):
    return compile_document(pb, create(record))
