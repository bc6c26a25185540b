"""The media insights front dispatching to compute version v5: a room created
from v5 parameters carries a v5 compute, compiles, answers its features and
requirements, and is returned unchanged by the upgrade."""

import base64
import json

import pytest

import _tzr_py
from mi_room_documents import compute_record, document, text
from room_helpers import read_room

EMPTY_ATTESTATION = base64.b64encode(b"\x00").decode()


def creation(**changes):
    spec = {"id": "spec", "attestationProtoBase64": EMPTY_ATTESTATION, "workerProtocol": 1}
    parameters = {
        "id": "room-1", "name": "Room",
        "mainPublisherEmail": "pub@example.com", "mainAdvertiserEmail": "adv@example.com",
        "publisherEmails": ["pub@example.com"], "advertiserEmails": ["adv@example.com"],
        "observerEmails": [], "agencyEmails": [],
        "enableDebugMode": False, "enableInsights": True, "enableLookalike": False,
        "enableRetargeting": False, "enableDataPartner": False,
        "hideAbsoluteValuesFromInsights": False, "enableExclusionTargeting": False,
        "authenticationRootCertificatePem": "pem",
        "driverEnclaveSpecification": spec, "pythonEnclaveSpecification": spec,
        "matchingIdFormat": "STRING",
    }
    parameters.update(changes)
    return text({"v5": parameters})


def test_created_room_carries_a_v5_compute_and_compiles(pb):
    room = _tzr_py.create_media_insights_dcr_serialized(creation())
    stored = json.loads(room)
    assert list(stored) == ["v0"]
    assert list(stored["v0"]) == ["features", "consumes", "compute"]
    assert list(stored["v0"]["compute"]) == ["v5"]
    v5 = stored["v0"]["compute"]["v5"]
    assert (v5["id"], v5["rateLimitPublishDataWindowSeconds"], v5["rateLimitPublishDataNumPerWindow"]) == (
        "room-1", 604800, 10)

    assert _tzr_py.get_media_insights_dcr_features_serialized(room) == stored["v0"]["features"]
    assert "ENABLE_INSIGHTS" in stored["v0"]["features"]
    assert (_tzr_py.get_media_insights_data_room_requirements_serialized(room)
            == json.dumps(stored["v0"]["consumes"], separators=(",", ":")))
    # The stored v5 room is already at the latest version.
    assert _tzr_py.upgrade_media_insights_dcr_to_latest(room) == room

    compiled = _tzr_py.compile_media_insights_dcr_serialized(room)
    data_room = read_room(pb, compiled)
    assert data_room.id == "room-1" and data_room.name == "Room"
    assert len(data_room.initial_configuration.elements) > 0
    # Compiling is a pure function of the document.
    assert _tzr_py.compile_media_insights_dcr_serialized(room) == compiled


def test_upgraded_room_compiles_like_the_v5_room_with_the_same_fields():
    record = compute_record(4, data_partners=None)
    for key in ("driverEnclaveSpecification", "pythonEnclaveSpecification"):
        record[key] = dict(record[key], attestationProtoBase64=EMPTY_ATTESTATION)
    upgraded = _tzr_py.upgrade_media_insights_dcr_to_latest(text(document({"v4": record})))
    direct = text(document({"v5": record}))
    assert upgraded == direct
    assert (_tzr_py.compile_media_insights_dcr_serialized(upgraded)
            == _tzr_py.compile_media_insights_dcr_serialized(direct))


def test_v5_creation_record_errors_come_from_its_reader():
    parameters = json.loads(creation())
    del parameters["v5"]["name"], parameters["v5"]["publisherEmails"]
    with pytest.raises(OSError) as info:
        _tzr_py.create_media_insights_dcr_serialized(text(parameters))
    message = info.value.args[0]
    assert message.startswith("Failed to create Media Insights DCR: missing field `name` at line 1 column ")


def test_v5_compile_errors_pass_through_the_front():
    record = compute_record(5)  # its attestation "" is no length-delimited message
    with pytest.raises(OSError) as info:
        _tzr_py.compile_media_insights_dcr_serialized(text(document({"v5": record})))
    assert info.value.args[0].startswith("Failed to compile Media Insights DCR: ")
    assert "Unknown media insights computation definition" not in info.value.args[0]
