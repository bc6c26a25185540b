/*
 * Models the requests sent to the driver as plain structs whose TZR_PROTO_MESSAGE lists tie
 * members to field tags, and declares the functions that convert between them and length-delimited
 * bytes. The caller's UserAuth comes in as bytes, is decoded, and goes out again under tag 1 of
 * ZelRequest, next to at most one request kind held in a variant. Many kinds have the same layout,
 * so the kind's tag in ZelRequest is what tells them apart on the wire. Room metadata takes a
 * separate route: it is encoded on its own first and then stored as opaque bytes in a creation
 * request.
 */
#pragma once
// Driver requests (ZelRequest), the caller's authentication record (UserAuth)
// that every request carries, and the metadata record of a published room.
//
// A request compiler builds one kind, decodes the caller's UserAuth and
// encodes the pair:
//
//   ZelRequest request{.user_auth = decode_user_auth(user_auth_serialized),
//                      .zel_request = RetrieveDataRoomRequest{.data_room_id = id}};
//   Bytes out = encode_zel_request(request);

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/identity_endorsement/identity_endorsement.hpp"
#include "tzr/proto/schema.hpp"

namespace tzr::proto::zel_driver {

// The driver's room status numbers; the system only carries them.
enum class DataRoomStatus : std::int32_t {};

// ---------------------------------------------------------------------------
// Authentication.

struct Pki {
  // PEM is text, but it is held as Bytes like its neighbours, and protobuf puts no UTF-8
  // requirement on a bytes field.
  Bytes cert_chain_pem{};
  Bytes signature{};
  Bytes id_mac{};

  TZR_PROTO_MESSAGE(Pki,
                    TZR_PROTO_FIELD(1, cert_chain_pem),
                    TZR_PROTO_FIELD(2, signature),
                    TZR_PROTO_FIELD(3, id_mac))
};

// This message is read as well as written. The two members are separate optional fields, not a
// oneof, so both, one or neither may be present. Fields that the struct does not define are
// skipped while decoding and so are missing when the record is encoded again inside a ZelRequest;
// a new kind of authentication has to be added here before it can pass through.
struct UserAuth {
  std::optional<Pki> pki{};
  std::optional<identity_endorsement::EnclaveEndorsements> enclave_endorsements{};

  TZR_PROTO_MESSAGE(UserAuth,
                    TZR_PROTO_FIELD(1, pki),
                    TZR_PROTO_FIELD(2, enclave_endorsements))
};

// ---------------------------------------------------------------------------
// Published room metadata.

enum class DataRoomKind : std::int32_t {
  // The numbering starts at 3, so a value-initialized DataRoomKind is 0 and equals none of these
  // enumerators. These are wire numbers and must keep their values.
  LookalikeMedia = 3,
  MediaInsights = 4,
  AudienceBuilder = 5,
};

// The size limit given for encode_data_room_metadata follows from these four fields. A negative
// 32-bit number is sign-extended to a ten-byte varint, so `kind` and `room_kind` take up to 1 + 10
// bytes each and the two flags 1 + 1 each: 11 + 2 + 2 + 11 = 26. That is below 128, so the length
// fits one byte. Adding a field means working this out again.
struct DataRoomMetadata {
  std::int32_t kind = 0;  // an enumeration that the compilers leave at 0
  bool show_organization_logo = false;
  bool require_password = false;
  // Starts at 0, which stands for no named kind. With MediaInsights and the other members at their
  // defaults the record is 20 04, or 02 20 04 with its length.
  DataRoomKind room_kind{};

  TZR_PROTO_MESSAGE(DataRoomMetadata,
                    TZR_PROTO_FIELD(1, kind),
                    TZR_PROTO_FIELD(2, show_organization_logo),
                    TZR_PROTO_FIELD(3, require_password),
                    TZR_PROTO_FIELD(4, room_kind))
};

// ---------------------------------------------------------------------------
// Request kinds.

struct CreateDataRoomRequest {
  // All three members are optional, so a member that was never set stays distinct from one set to
  // an empty value.
  std::optional<data_room::DataRoom> data_room{};
  std::optional<Bytes> high_level_representation{};  // the room's JSON document
  // Two lengths end up in front of the record: the one of this bytes field and the record's own
  // prefix. The framed record 02 20 04 becomes 1a 03 02 20 04 inside the request. Dropping the
  // inner prefix would change what the receiver finds in the field.
  std::optional<Bytes> data_room_metadata{};  // encode_data_room_metadata, prefix included

  TZR_PROTO_MESSAGE(CreateDataRoomRequest,
                    TZR_PROTO_FIELD(1, data_room),
                    TZR_PROTO_FIELD(2, high_level_representation),
                    TZR_PROTO_FIELD(3, data_room_metadata))
};

// Defines a request whose only content is one identifier at tag 1. The structs made from it encode
// to identical bytes for the same identifier, but they must remain distinct types: assigning one
// to ZelRequest's variant selects the alternative, and with it the tag, by type.
#define TZR_ZEL_ID_REQUEST(Type, member)                        \
  struct Type {                                                 \
    Bytes member{};                                             \
    TZR_PROTO_MESSAGE(Type, TZR_PROTO_FIELD(1, member))         \
  };
// The second argument names the member that callers fill. It changes neither the tag nor the
// encoding, so a room id, a job id and a commit id look alike on the wire.
TZR_ZEL_ID_REQUEST(RetrieveDataRoomRequest, data_room_id)
TZR_ZEL_ID_REQUEST(RetrieveCurrentDataRoomConfigurationRequest, data_room_id)
TZR_ZEL_ID_REQUEST(RetrieveDataRoomStatusRequest, data_room_id)
TZR_ZEL_ID_REQUEST(RetrieveAuditLogRequest, data_room_id)
TZR_ZEL_ID_REQUEST(RetrievePublishedDatasetsRequest, data_room_id)
TZR_ZEL_ID_REQUEST(ReadAuxiliaryStateRequest, data_room_id)
TZR_ZEL_ID_REQUEST(RetrieveUsedAirlockQuotaRequest, data_room_id)
TZR_ZEL_ID_REQUEST(JobStatusRequest, job_id)
TZR_ZEL_ID_REQUEST(RetrieveConfigurationCommitRequest, commit_id)
TZR_ZEL_ID_REQUEST(GenerateMergeApprovalSignatureRequest, commit_id)
TZR_ZEL_ID_REQUEST(RetrieveConfigurationCommitApproversRequest, commit_id)
#undef TZR_ZEL_ID_REQUEST

struct UpdateDataRoomStatusRequest {
  // DataRoomStatus declares no enumerators, so a status is made from its number, as in
  // DataRoomStatus{2}, and no check against known values happens in the type. The default is 0.
  Bytes data_room_id{};
  DataRoomStatus status{};

  TZR_PROTO_MESSAGE(UpdateDataRoomStatusRequest,
                    TZR_PROTO_FIELD(1, data_room_id),
                    TZR_PROTO_FIELD(2, status))
};

// The dataset hash has tag 1 and the room id tag 2, while the other requests that name a room put
// its id at tag 1. Four of the five members are Bytes, so the compiler does not notice two of them
// being swapped; designated initializers help to keep them apart.
struct PublishDatasetToDataRoomRequest {
  Bytes dataset_hash{};
  Bytes data_room_id{};
  std::string leaf_id{};  // compiled name of the receiving leaf
  Bytes encryption_key{};
  Bytes scope_id{};

  TZR_PROTO_MESSAGE(PublishDatasetToDataRoomRequest,
                    TZR_PROTO_FIELD(1, dataset_hash),
                    TZR_PROTO_FIELD(2, data_room_id),
                    TZR_PROTO_FIELD(3, leaf_id),
                    TZR_PROTO_FIELD(4, encryption_key),
                    TZR_PROTO_FIELD(5, scope_id))
};

// A published dataset is identified by room and leaf alone. The hash and the scope given when
// publishing are not repeated here.
struct RemovePublishedDatasetRequest {
  Bytes data_room_id{};
  std::string leaf_id{};

  TZR_PROTO_MESSAGE(RemovePublishedDatasetRequest,
                    TZR_PROTO_FIELD(1, data_room_id),
                    TZR_PROTO_FIELD(2, leaf_id))
};

// The compute node id is needed besides the job id because one execute request can list several
// nodes.
struct GetResultsRequest {
  Bytes job_id{};
  std::string compute_node_id{};

  TZR_PROTO_MESSAGE(GetResultsRequest,
                    TZR_PROTO_FIELD(1, job_id),
                    TZR_PROTO_FIELD(2, compute_node_id))
};

// Has the same fields and tags as GetResultsRequest. Only the tag in ZelRequest, 23 instead of 13,
// makes it a question about the size.
struct GetResultsSizeRequest {
  Bytes job_id{};
  std::string compute_node_id{};

  TZR_PROTO_MESSAGE(GetResultsSizeRequest,
                    TZR_PROTO_FIELD(1, job_id),
                    TZR_PROTO_FIELD(2, compute_node_id))
};

// The value type of ExecuteComputeRequest::test_datasets.
struct TestDataset {
  // A message of its own because a protobuf map value is a single field, so two strings per key
  // need a wrapper.
  std::string first_value{};
  std::string second_value{};

  TZR_PROTO_MESSAGE(TestDataset,
                    TZR_PROTO_FIELD(1, first_value),
                    TZR_PROTO_FIELD(2, second_value))
};

// Protobuf carries a map as repeated entries, each with the key at tag 1 and the value at tag 2.
// std::map holds a key once and iterates in key order, so the order in which callers insert
// parameters does not matter to code that walks it.
struct ExecuteComputeRequest {
  Bytes data_room_id{};
  std::vector<std::string> compute_node_ids{};
  bool flag = false;  // the compilers leave it false
  Bytes scope_id{};
  std::map<std::string, std::string> parameters{};  // parameter node name -> value
  std::map<std::string, TestDataset> test_datasets{};

  TZR_PROTO_MESSAGE(ExecuteComputeRequest,
                    TZR_PROTO_FIELD(1, data_room_id),
                    TZR_PROTO_FIELD(2, compute_node_ids),
                    TZR_PROTO_FIELD(3, flag),
                    TZR_PROTO_FIELD(4, scope_id),
                    TZR_PROTO_FIELD(5, parameters),
                    TZR_PROTO_FIELD(6, test_datasets))
};

// Repeats the fields and tags of ExecuteComputeRequest but is a separate type, so that the variant
// can send it under tag 16 instead of 11. The two definitions share no code: a field added to one
// does not appear in the other.
struct ExecuteDevelopmentComputeRequest {
  Bytes data_room_id{};
  std::vector<std::string> compute_node_ids{};
  bool flag = false;
  Bytes scope_id{};
  std::map<std::string, std::string> parameters{};
  std::map<std::string, TestDataset> test_datasets{};

  TZR_PROTO_MESSAGE(ExecuteDevelopmentComputeRequest,
                    TZR_PROTO_FIELD(1, data_room_id),
                    TZR_PROTO_FIELD(2, compute_node_ids),
                    TZR_PROTO_FIELD(3, flag),
                    TZR_PROTO_FIELD(4, scope_id),
                    TZR_PROTO_FIELD(5, parameters),
                    TZR_PROTO_FIELD(6, test_datasets))
};

// Unlike CreateDataRoomRequest, it has no metadata field; tag 2 holds the high-level
// representation in both.
struct CreateConfigurationCommitRequest {
  std::optional<data_room::ConfigurationCommit> commit{};
  std::optional<Bytes> high_level_representation{};

  TZR_PROTO_MESSAGE(CreateConfigurationCommitRequest,
                    TZR_PROTO_FIELD(1, commit),
                    TZR_PROTO_FIELD(2, high_level_representation))
};

// Names the commit but not the room. Each approval signature is stored under a text key, so a
// second signature assigned under the same key replaces the first.
struct MergeConfigurationCommitRequest {
  Bytes commit_id{};
  std::map<std::string, Bytes> approval_signatures{};
  std::optional<Bytes> high_level_representation{};

  TZR_PROTO_MESSAGE(MergeConfigurationCommitRequest,
                    TZR_PROTO_FIELD(1, commit_id),
                    TZR_PROTO_FIELD(2, approval_signatures),
                    TZR_PROTO_FIELD(3, high_level_representation))
};

// `index` is a plain number, so under proto3 rules 0 and "not sent" read the same. `value` is
// optional, which keeps an unset value apart from one that is set but empty.
struct CasAuxiliaryStateRequest {
  Bytes data_room_id{};
  std::uint64_t index = 0;
  std::optional<Bytes> value{};

  TZR_PROTO_MESSAGE(CasAuxiliaryStateRequest,
                    TZR_PROTO_FIELD(1, data_room_id),
                    TZR_PROTO_FIELD(2, index),
                    TZR_PROTO_FIELD(3, value))
};

// This payload is raw bytes, while the one of DcrSecretEndorsementRequest is a string, which
// protobuf requires to be UTF-8. Both use tag 1 and the same wire type, so the encoded forms do
// not show the difference.
struct PkiEndorsementRequest {
  Bytes payload{};

  TZR_PROTO_MESSAGE(PkiEndorsementRequest, TZR_PROTO_FIELD(1, payload))
};

struct DcrSecretEndorsementRequest {
  std::string payload{};

  TZR_PROTO_MESSAGE(DcrSecretEndorsementRequest, TZR_PROTO_FIELD(1, payload))
};

// Tag 1 is not used.
struct EndorsementRequest {
  // A second level of choice inside ZelRequest: the outer tag 101 says that this is an endorsement
  // request, and tag 2 or 3 in here says which one.
  std::variant<std::monostate, PkiEndorsementRequest, DcrSecretEndorsementRequest>
      endorsement_request{};

  TZR_PROTO_MESSAGE(EndorsementRequest,
                    TZR_PROTO_ONEOF(endorsement_request,
                                    TZR_PROTO_VARIANT(2, "PkiEndorsementRequest",
                                                      PkiEndorsementRequest),
                                    TZR_PROTO_VARIANT(3, "DcrSecretEndorsementRequest",
                                                      DcrSecretEndorsementRequest)))
};

// A default-constructed request has neither authentication nor a kind, and the type does not stop
// such a request from being encoded. The caller must set both members.
struct ZelRequest {
  std::optional<UserAuth> user_auth{};
  // The alternatives are in the same order as the tags below, but the tag must not be computed
  // from the index. From CreateDataRoomRequest (index 1, tag 2) to GetResultsSizeRequest (index
  // 22, tag 23) the difference is one; EndorsementRequest has index 23 and tag 101.
  std::variant<std::monostate, CreateDataRoomRequest, RetrieveDataRoomRequest,
               RetrieveCurrentDataRoomConfigurationRequest, RetrieveDataRoomStatusRequest,
               UpdateDataRoomStatusRequest, RetrieveAuditLogRequest,
               PublishDatasetToDataRoomRequest, RetrievePublishedDatasetsRequest,
               RemovePublishedDatasetRequest, ExecuteComputeRequest, JobStatusRequest,
               GetResultsRequest, CreateConfigurationCommitRequest,
               RetrieveConfigurationCommitRequest, ExecuteDevelopmentComputeRequest,
               GenerateMergeApprovalSignatureRequest, MergeConfigurationCommitRequest,
               RetrieveConfigurationCommitApproversRequest, CasAuxiliaryStateRequest,
               ReadAuxiliaryStateRequest, RetrieveUsedAirlockQuotaRequest, GetResultsSizeRequest,
               EndorsementRequest>
      zel_request{};

  // A new kind has to be added both to the variant and to this list, under a tag not used before,
  // since existing receivers tell kinds apart by tag only. Tags up to 15 have a one-byte key and
  // later ones two: tag 15 gives 7a, tag 16 gives 82 01 and tag 101 gives aa 06. Size helpers that
  // assume a one-byte key therefore do not fit this message.
  TZR_PROTO_MESSAGE(ZelRequest,
                    TZR_PROTO_FIELD(1, user_auth),
                    TZR_PROTO_ONEOF(zel_request,
                                    TZR_PROTO_VARIANT(2, "CreateDataRoomRequest",
                                                      CreateDataRoomRequest),
                                    TZR_PROTO_VARIANT(3, "RetrieveDataRoomRequest",
                                                      RetrieveDataRoomRequest),
                                    TZR_PROTO_VARIANT(4, "RetrieveCurrentDataRoomConfigurationRequest",
                                                      RetrieveCurrentDataRoomConfigurationRequest),
                                    TZR_PROTO_VARIANT(5, "RetrieveDataRoomStatusRequest",
                                                      RetrieveDataRoomStatusRequest),
                                    TZR_PROTO_VARIANT(6, "UpdateDataRoomStatusRequest",
                                                      UpdateDataRoomStatusRequest),
                                    TZR_PROTO_VARIANT(7, "RetrieveAuditLogRequest",
                                                      RetrieveAuditLogRequest),
                                    TZR_PROTO_VARIANT(8, "PublishDatasetToDataRoomRequest",
                                                      PublishDatasetToDataRoomRequest),
                                    TZR_PROTO_VARIANT(9, "RetrievePublishedDatasetsRequest",
                                                      RetrievePublishedDatasetsRequest),
                                    TZR_PROTO_VARIANT(10, "RemovePublishedDatasetRequest",
                                                      RemovePublishedDatasetRequest),
                                    TZR_PROTO_VARIANT(11, "ExecuteComputeRequest",
                                                      ExecuteComputeRequest),
                                    TZR_PROTO_VARIANT(12, "JobStatusRequest", JobStatusRequest),
                                    TZR_PROTO_VARIANT(13, "GetResultsRequest", GetResultsRequest),
                                    TZR_PROTO_VARIANT(14, "CreateConfigurationCommitRequest",
                                                      CreateConfigurationCommitRequest),
                                    TZR_PROTO_VARIANT(15, "RetrieveConfigurationCommitRequest",
                                                      RetrieveConfigurationCommitRequest),
                                    TZR_PROTO_VARIANT(16, "ExecuteDevelopmentComputeRequest",
                                                      ExecuteDevelopmentComputeRequest),
                                    TZR_PROTO_VARIANT(17, "GenerateMergeApprovalSignatureRequest",
                                                      GenerateMergeApprovalSignatureRequest),
                                    TZR_PROTO_VARIANT(18, "MergeConfigurationCommitRequest",
                                                      MergeConfigurationCommitRequest),
                                    TZR_PROTO_VARIANT(19, "RetrieveConfigurationCommitApproversRequest",
                                                      RetrieveConfigurationCommitApproversRequest),
                                    TZR_PROTO_VARIANT(20, "CasAuxiliaryStateRequest",
                                                      CasAuxiliaryStateRequest),
                                    TZR_PROTO_VARIANT(21, "ReadAuxiliaryStateRequest",
                                                      ReadAuxiliaryStateRequest),
                                    TZR_PROTO_VARIANT(22, "RetrieveUsedAirlockQuotaRequest",
                                                      RetrieveUsedAirlockQuotaRequest),
                                    TZR_PROTO_VARIANT(23, "GetResultsSizeRequest",
                                                      GetResultsSizeRequest),
                                    TZR_PROTO_VARIANT(101, "EndorsementRequest",
                                                      EndorsementRequest)))
};

// Reads the caller's length-delimited UserAuth; bytes after it are ignored.
// Throws DecodeError.
UserAuth decode_user_auth(std::span<const std::uint8_t> bytes);
// The length-delimited request, allocated once. Cannot fail.
Bytes encode_zel_request(const ZelRequest& request);
// The length-delimited metadata record (one length byte, at most 26 more).
Bytes encode_data_room_metadata(const DataRoomMetadata& metadata);
// The record under the name the media room request compilers send it by:
// the publication options of a created room.
using PublishDataRoomOptions = DataRoomMetadata;
// PublishDataRoomOptions is an alias and not a new type, so the result is byte for byte the
// metadata record with its length prefix, ready for CreateDataRoomRequest::data_room_metadata.
inline Bytes encode_publish_data_room_options(const PublishDataRoomOptions& options) {
  return encode_data_room_metadata(options);
}
// The same encoder under the name some room compilers know it by.
inline Bytes encode_request_compute_options(const DataRoomMetadata& metadata) {
  // Forwards instead of encoding by itself, so a change to the metadata record reaches callers of
  // each name at once.
  return encode_data_room_metadata(metadata);
}

}  // namespace tzr::proto::zel_driver
