"""The driver messages that media insights requests and responses travel in,
written here from their field tables and compiled with the standard protobuf
runtime, so that expected bytes are built without the module's own codec.

Rooms inside the messages are kept as opaque bytes (a message field and a
bytes field share their wire form); only the kinds the media insights
requests use are spelled out, the others are empty messages at their tags.
"""

import importlib
import json
import sys

PROTO = """
syntax = "proto3";
package mireq;

message Pki {
  bytes cert_chain_pem = 1;
  bytes signature = 2;
  bytes id_mac = 3;
}
message UserAuth {
  Pki pki = 1;
}

message CreateDataRoomRequest {
  bytes data_room = 1;
  optional bytes high_level_representation = 2;
  optional bytes data_room_metadata = 3;
}
message RoomIdRequest { bytes data_room_id = 1; }
message PublishDatasetToDataRoomRequest {
  bytes dataset_hash = 1;
  bytes data_room_id = 2;
  string leaf_id = 3;
  bytes encryption_key = 4;
  bytes scope_id = 5;
}
message RemovePublishedDatasetRequest {
  bytes data_room_id = 1;
  string leaf_id = 2;
}
message TestDataset {
  string first = 1;
  string second = 2;
}
message ExecuteComputeRequest {
  bytes data_room_id = 1;
  repeated string compute_node_ids = 2;
  bool flag = 3;
  bytes scope_id = 4;
  map<string, string> parameters = 5;
  map<string, TestDataset> test_datasets = 6;
}
message ZelRequest {
  UserAuth user_auth = 1;
  oneof zel_request {
    CreateDataRoomRequest create_data_room = 2;
    RoomIdRequest retrieve_data_room = 3;
    PublishDatasetToDataRoomRequest publish_dataset = 8;
    RoomIdRequest retrieve_published_datasets = 9;
    RemovePublishedDatasetRequest remove_published_dataset = 10;
    ExecuteComputeRequest execute_compute = 11;
  }
}

message PublishDataRoomOptions {
  uint32 kind = 1;
  bool show_organization_logo = 2;
  bool require_password = 3;
  uint32 room_kind = 4;
}

message DataRoomValidationError {
  string message = 1;
  optional uint64 permission_index = 2;
  optional string compute_node_id = 3;
  optional string user_permission_id = 4;
  optional string attestation_specification_id = 5;
  optional string authentication_method_id = 6;
}
message CreateDataRoomResponse {
  oneof create_data_room_response {
    bytes data_room_id = 1;
    DataRoomValidationError data_room_validation_error = 2;
  }
}
message RetrieveDataRoomResponse {
  optional bytes data_room = 1;
  repeated bytes commits = 2;
  optional bytes high_level_representation = 3;
}
message PublishedDataset {
  string leaf_id = 1;
  string user = 2;
  uint64 timestamp = 3;
  bytes dataset_hash = 4;
}
message RetrievePublishedDatasetsResponse {
  repeated PublishedDataset published_datasets = 1;
}
message ExecuteComputeResponse { bytes job_id = 1; }
message Empty {}
message ZelResponse {
  oneof zel_response {
    string failure = 1;
    CreateDataRoomResponse create_data_room = 2;
    RetrieveDataRoomResponse retrieve_data_room = 3;
    Empty t4 = 4;
    Empty t5 = 5;
    Empty t6 = 6;
    Empty t7 = 7;
    Empty publish_dataset = 8;
    RetrievePublishedDatasetsResponse retrieve_published_datasets = 9;
    Empty remove_published_dataset = 10;
    ExecuteComputeResponse execute_compute = 11;
    Empty t12 = 12;
    Empty t13 = 13;
    Empty t14 = 14;
    Empty t15 = 15;
    Empty t16 = 16;
    Empty t17 = 17;
    Empty t18 = 18;
    Empty t19 = 19;
    Empty t20 = 20;
    Empty t21 = 21;
    Empty t22 = 22;
    Empty t23 = 23;
  }
}
"""

# The field name of each ZelResponse tag in PROTO.
RESPONSE_FIELDS = {1: "failure", 2: "create_data_room", 3: "retrieve_data_room",
                   8: "publish_dataset", 9: "retrieve_published_datasets",
                   10: "remove_published_dataset", 11: "execute_compute",
                   **{t: f"t{t}" for t in (4, 5, 6, 7, *range(12, 24))}}


def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def framed(message):
    """The length-delimited encoding: the varint length, then the message."""
    body = message.SerializeToString(deterministic=True)
    return varint(len(body)) + body


def unframe(data):
    """The message bytes of a length-delimited encoding, and what follows them."""
    length, shift, pos = 0, 0, 0
    while True:
        byte = data[pos]
        pos += 1
        length |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    return bytes(data[pos:pos + length]), bytes(data[pos + length:])


def compile_messages(tmp_dir):
    """Compiles PROTO and returns the generated module."""
    from grpc_tools import protoc

    (tmp_dir / "mireq_zel.proto").write_text(PROTO)
    args = ["protoc", f"-I{tmp_dir}", f"--python_out={tmp_dir}", str(tmp_dir / "mireq_zel.proto")]
    assert protoc.main(args) == 0, "protoc failed"
    sys.path.insert(0, str(tmp_dir))
    try:
        return importlib.import_module("mireq_zel_pb2")
    finally:
        sys.path.remove(str(tmp_dir))


# A stored room document whose compute no version reads: it reads as a request's
# room, and compiling it fails.
UNKNOWN_COMPUTE_ROOM = {"v0": {
    "features": ["ENABLE_INSIGHTS"],
    "consumes": {"optional": [],
                 "required": {"has": {"name": "MATCHING_DATA", "details": {"type": "DATASET"}}}},
    "compute": None}}


def v5_creation():
    """A v5 room's creation document with a few features on."""
    spec = {"attestationProtoBase64": "AA==", "workerProtocol": 1}
    return json.dumps({"v5": {
        "id": "room-1", "name": "Insights", "mainPublisherEmail": "pub@example.com",
        "mainAdvertiserEmail": "adv@example.com", "publisherEmails": ["pub@example.com"],
        "advertiserEmails": ["adv@example.com"], "observerEmails": ["obs@example.com"],
        "agencyEmails": [], "dataPartnerEmails": None, "enableDebugMode": False,
        "enableInsights": True, "enableLookalike": True, "enableRetargeting": True,
        "enableDataPartner": False, "hideAbsoluteValuesFromInsights": False,
        "enableExclusionTargeting": False, "modelEvaluation": None,
        "enableRateLimitingOnPublishDataset": None, "rateLimitPublishDataWindowSeconds": None,
        "rateLimitPublishDataNumPerWindow": None, "enableAdvertiserAudienceDownload": None,
        "authenticationRootCertificatePem": "PEM",
        "driverEnclaveSpecification": {"id": "driver", **spec},
        "pythonEnclaveSpecification": {"id": "python", **spec},
        "matchingIdFormat": "STRING", "hashMatchingIdWith": None}})


def stored_room(module):
    """A stored v5 room document (its written form) and its compiled room message."""
    document = module.create_media_insights_dcr_serialized(v5_creation())
    compiled, rest = unframe(module.compile_media_insights_dcr_serialized(document))
    assert rest == b""
    return document, compiled
