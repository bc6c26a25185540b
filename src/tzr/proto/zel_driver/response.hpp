/*
 * Maps the driver's answers from their wire form to plain structs, each with a schema macro that
 * ties its members to field tags. Decoding yields a ZelResponse, whose variant holds at most one
 * kind, and that kind nests the smaller messages declared above it. A reader checks which
 * alternative is held before it reads the fields, because a failure arrives through the same
 * variant as a result. The structs stay aggregates, since the schemas count members by brace
 * initialisation to check that none was left out. A new member therefore needs a tag in the same
 * change.
 */
#pragma once
// Driver responses (ZelResponse). The system only decodes them; the response
// decoders of the media rooms read the kind that answers their request.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/identity_endorsement/identity_endorsement.hpp"
#include "tzr/proto/schema.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::proto::zel_driver {

// Says why a data room was refused, as text plus optional pointers to the part at fault. The
// pointers are optional so that a set value can be told from a missing one: permission_index 0 is
// a real index, while nullopt means that no permission was named. Test each one before use, as
// nothing here ties them to each other.
struct DataRoomValidationError {
  std::string message{};
  std::optional<std::uint64_t> permission_index{};
  std::optional<std::string> compute_node_id{};
  std::optional<std::string> user_permission_id{};
  std::optional<std::string> attestation_specification_id{};
  std::optional<std::string> authentication_method_id{};

  TZR_PROTO_MESSAGE(DataRoomValidationError,
                    TZR_PROTO_FIELD(1, message),
                    TZR_PROTO_FIELD(2, permission_index),
                    TZR_PROTO_FIELD(3, compute_node_id),
                    TZR_PROTO_FIELD(4, user_permission_id),
                    TZR_PROTO_FIELD(5, attestation_specification_id),
                    TZR_PROTO_FIELD(6, authentication_method_id))
};

// Holds either the id of the new room or the reason it was refused, never both. The default is
// std::monostate, so a reader has three cases to handle: neither, an id, or an error. A refusal
// here is part of a normal answer and is separate from the `failure` text in ZelResponse.
struct CreateDataRoomResponse {
  std::variant<std::monostate, Bytes, DataRoomValidationError> create_data_room_response{};

  TZR_PROTO_MESSAGE(CreateDataRoomResponse,
                    TZR_PROTO_ONEOF(create_data_room_response,
                                    TZR_PROTO_VARIANT(1, "data_room_id", Bytes),
                                    TZR_PROTO_VARIANT(2, "data_room_validation_error",
                                                      DataRoomValidationError)))
};

// The room and its commits travel in separate fields, so a room without commits gives an empty
// vector, not an error. data_room is optional because a message field can be left out; check it
// before dereferencing. The optional high_level_representation keeps "not sent" apart from "sent
// but empty".
struct RetrieveDataRoomResponse {
  std::optional<data_room::DataRoom> data_room{};
  std::vector<data_room::ConfigurationCommit> commits{};
  std::optional<Bytes> high_level_representation{};

  TZR_PROTO_MESSAGE(RetrieveDataRoomResponse,
                    TZR_PROTO_FIELD(1, data_room),
                    TZR_PROTO_FIELD(2, commits),
                    TZR_PROTO_FIELD(3, high_level_representation))
};

// The configuration can be absent and must be tested first. The pin is a plain Bytes member, so an
// empty pin looks the same whether the field was missing or sent empty.
struct RetrieveCurrentDataRoomConfigurationResponse {
  std::optional<data_room::DataRoomConfiguration> configuration{};
  Bytes pin{};

  TZR_PROTO_MESSAGE(RetrieveCurrentDataRoomConfigurationResponse,
                    TZR_PROTO_FIELD(1, configuration),
                    TZR_PROTO_FIELD(2, pin))
};

// The status starts value-initialised and is not optional, so this struct cannot record that the
// field was left out.
struct RetrieveDataRoomStatusResponse {
  DataRoomStatus status{};

  TZR_PROTO_MESSAGE(RetrieveDataRoomStatusResponse, TZR_PROTO_FIELD(1, status))
};

// One entry of RetrievePublishedDatasetsResponse. All members are plain values with empty or zero
// defaults, so a timestamp of 0 or an empty dataset_hash may simply mean that the field was not
// sent.
struct PublishedDataset {
  std::string leaf_id{};
  std::string user{};
  std::uint64_t timestamp = 0;
  Bytes dataset_hash{};

  TZR_PROTO_MESSAGE(PublishedDataset,
                    TZR_PROTO_FIELD(1, leaf_id),
                    TZR_PROTO_FIELD(2, user),
                    TZR_PROTO_FIELD(3, timestamp),
                    TZR_PROTO_FIELD(4, dataset_hash))
};

// No datasets gives an empty vector, which is a valid answer.
struct RetrievePublishedDatasetsResponse {
  std::vector<PublishedDataset> published_datasets{};

  TZR_PROTO_MESSAGE(RetrievePublishedDatasetsResponse, TZR_PROTO_FIELD(1, published_datasets))
};

// Kinds without fields: whatever they hold is skipped.
struct UpdateDataRoomStatusResponse {
  TZR_PROTO_MESSAGE(UpdateDataRoomStatusResponse)
};
// The empty kinds are separate types, not one shared type, so that the alternative held in
// ZelResponse still tells which answer arrived and std::get by type stays unambiguous.
struct PublishDatasetToDataRoomResponse {
  TZR_PROTO_MESSAGE(PublishDatasetToDataRoomResponse)
};
struct RemovePublishedDatasetResponse {
  TZR_PROTO_MESSAGE(RemovePublishedDatasetResponse)
};
struct UnnamedEmptyResponse {  // the kind at tag 14
  TZR_PROTO_MESSAGE(UnnamedEmptyResponse)
};
struct MergeConfigurationCommitResponse {
  TZR_PROTO_MESSAGE(MergeConfigurationCommitResponse)
};

// The log is one opaque byte buffer with no position or continuation field, so a reader gets
// nothing here that says whether more follows.
struct RetrieveAuditLogResponse {
  Bytes log{};
  TZR_PROTO_MESSAGE(RetrieveAuditLogResponse, TZR_PROTO_FIELD(1, log))
};

// The job id is bytes, not text: it may contain zeros or invalid UTF-8, so convert it before
// printing it or using it as a string.
struct ExecuteComputeResponse {
  Bytes job_id{};
  TZR_PROTO_MESSAGE(ExecuteComputeResponse, TZR_PROTO_FIELD(1, job_id))
};

// Lists finished nodes only. There is no total and no state for the others, so to learn whether a
// job is done, compare this list with the nodes that were asked for; an empty list reports none
// finished.
struct JobStatusResponse {
  std::vector<std::string> complete_compute_node_ids{};
  TZR_PROTO_MESSAGE(JobStatusResponse, TZR_PROTO_FIELD(1, complete_compute_node_ids))
};

// One piece of a result. It carries no offset and no end mark, so its place in the whole has to
// come from the order in which the pieces are received.
struct GetResultsResponseChunk {
  Bytes data{};
  TZR_PROTO_MESSAGE(GetResultsResponseChunk, TZR_PROTO_FIELD(1, data))
};

// Unlike CreateDataRoomResponse, this has no alternative for a validation error, so a refusal has
// to arrive as another kind of ZelResponse, such as `failure`.
struct CreateConfigurationCommitResponse {
  Bytes commit_id{};
  TZR_PROTO_MESSAGE(CreateConfigurationCommitResponse, TZR_PROTO_FIELD(1, commit_id))
};

// Resembles RetrieveDataRoomResponse but holds a single commit, and the tags differ:
// high_level_representation is 2 here and 3 there, so the field lines cannot be copied between
// them.
struct RetrieveConfigurationCommitResponse {
  std::optional<data_room::ConfigurationCommit> commit{};
  std::optional<Bytes> high_level_representation{};

  TZR_PROTO_MESSAGE(RetrieveConfigurationCommitResponse,
                    TZR_PROTO_FIELD(1, commit),
                    TZR_PROTO_FIELD(2, high_level_representation))
};

struct GenerateMergeApprovalSignatureResponse {
  Bytes signature{};
  TZR_PROTO_MESSAGE(GenerateMergeApprovalSignatureResponse, TZR_PROTO_FIELD(1, signature))
};

// The vector keeps the order and any duplicates it was sent, so its size is not by itself a count
// of distinct approvers.
struct RetrieveConfigurationCommitApproversResponse {
  std::vector<std::string> approvers{};
  TZR_PROTO_MESSAGE(RetrieveConfigurationCommitApproversResponse, TZR_PROTO_FIELD(1, approvers))
};

// success defaults to false, so an answer without that field reads as not done. The optional value
// separates "no value" from an empty one, which the plain index cannot do for zero.
struct CasAuxiliaryStateResponse {
  bool success = false;
  std::uint64_t index = 0;
  std::optional<Bytes> value{};

  TZR_PROTO_MESSAGE(CasAuxiliaryStateResponse,
                    TZR_PROTO_FIELD(1, success),
                    TZR_PROTO_FIELD(2, index),
                    TZR_PROTO_FIELD(3, value))
};

// Pairs a value with its user and index, so entries of several users can share one
// ReadAuxiliaryStateResponse without being keyed by position.
struct AuxiliaryStateValue {
  std::string user{};
  std::uint64_t index = 0;
  Bytes value{};

  TZR_PROTO_MESSAGE(AuxiliaryStateValue,
                    TZR_PROTO_FIELD(1, user),
                    TZR_PROTO_FIELD(2, index),
                    TZR_PROTO_FIELD(3, value))
};

// Tag 1 is not used.
struct ReadAuxiliaryStateResponse {
  std::vector<AuxiliaryStateValue> values{};
  TZR_PROTO_MESSAGE(ReadAuxiliaryStateResponse, TZR_PROTO_FIELD(2, values))
};

// Both amounts are unsigned and nothing here keeps the used one below the quota. Compare before
// subtracting: a quota of 100 with 120 used would wrap to a huge remainder instead of -20.
struct AirlockQuotaInfo {
  std::string airlock_node_id{};
  std::uint64_t quota_bytes = 0;
  std::uint64_t used_quota_bytes = 0;

  TZR_PROTO_MESSAGE(AirlockQuotaInfo,
                    TZR_PROTO_FIELD(1, airlock_node_id),
                    TZR_PROTO_FIELD(2, quota_bytes),
                    TZR_PROTO_FIELD(3, used_quota_bytes))
};

struct RetrieveUsedAirlockQuotaResponse {
  std::vector<AirlockQuotaInfo> airlock_quotas{};
  TZR_PROTO_MESSAGE(RetrieveUsedAirlockQuotaResponse, TZR_PROTO_FIELD(1, airlock_quotas))
};

struct GetResultsSizeResponse {
  std::uint64_t size_bytes = 0;
  TZR_PROTO_MESSAGE(GetResultsSizeResponse, TZR_PROTO_FIELD(1, size_bytes))
};

// The variant starts as std::monostate, so a reader must expect "no kind" as well as `failure` and
// kinds it did not ask for.
struct ZelResponse {
  // The first alternative after "no kind" is `failure`, the driver's error text.
  std::variant<std::monostate, std::string, CreateDataRoomResponse, RetrieveDataRoomResponse,
               RetrieveCurrentDataRoomConfigurationResponse, RetrieveDataRoomStatusResponse,
               UpdateDataRoomStatusResponse, RetrieveAuditLogResponse,
               PublishDatasetToDataRoomResponse, RetrievePublishedDatasetsResponse,
               RemovePublishedDatasetResponse, ExecuteComputeResponse, JobStatusResponse,
               GetResultsResponseChunk, UnnamedEmptyResponse, CreateConfigurationCommitResponse,
               RetrieveConfigurationCommitResponse, GenerateMergeApprovalSignatureResponse,
               MergeConfigurationCommitResponse, RetrieveConfigurationCommitApproversResponse,
               CasAuxiliaryStateResponse, ReadAuxiliaryStateResponse,
               RetrieveUsedAirlockQuotaResponse, GetResultsSizeResponse,
               identity_endorsement::EndorsementResponse>
      zel_response{};

  // Up to tag 23 the tag equals the variant's index: JobStatusResponse is tag 12 and index 12.
  // EndorsementResponse breaks this, with tag 101 at index 24, so never use index() as a tag. The
  // entries follow the order of the alternatives above; add a new kind at the same place in both
  // lists.
  TZR_PROTO_MESSAGE(ZelResponse,
                    TZR_PROTO_ONEOF(zel_response,
                                    TZR_PROTO_VARIANT(1, "failure", std::string),
                                    TZR_PROTO_VARIANT(2, "CreateDataRoomResponse",
                                                      CreateDataRoomResponse),
                                    TZR_PROTO_VARIANT(3, "RetrieveDataRoomResponse",
                                                      RetrieveDataRoomResponse),
                                    TZR_PROTO_VARIANT(4, "RetrieveCurrentDataRoomConfigurationResponse",
                                                      RetrieveCurrentDataRoomConfigurationResponse),
                                    TZR_PROTO_VARIANT(5, "RetrieveDataRoomStatusResponse",
                                                      RetrieveDataRoomStatusResponse),
                                    TZR_PROTO_VARIANT(6, "UpdateDataRoomStatusResponse",
                                                      UpdateDataRoomStatusResponse),
                                    TZR_PROTO_VARIANT(7, "RetrieveAuditLogResponse",
                                                      RetrieveAuditLogResponse),
                                    TZR_PROTO_VARIANT(8, "PublishDatasetToDataRoomResponse",
                                                      PublishDatasetToDataRoomResponse),
                                    TZR_PROTO_VARIANT(9, "RetrievePublishedDatasetsResponse",
                                                      RetrievePublishedDatasetsResponse),
                                    TZR_PROTO_VARIANT(10, "RemovePublishedDatasetResponse",
                                                      RemovePublishedDatasetResponse),
                                    TZR_PROTO_VARIANT(11, "ExecuteComputeResponse",
                                                      ExecuteComputeResponse),
                                    TZR_PROTO_VARIANT(12, "JobStatusResponse", JobStatusResponse),
                                    TZR_PROTO_VARIANT(13, "GetResultsResponseChunk",
                                                      GetResultsResponseChunk),
                                    TZR_PROTO_VARIANT(14, "UnnamedEmptyResponse",
                                                      UnnamedEmptyResponse),
                                    TZR_PROTO_VARIANT(15, "CreateConfigurationCommitResponse",
                                                      CreateConfigurationCommitResponse),
                                    TZR_PROTO_VARIANT(16, "RetrieveConfigurationCommitResponse",
                                                      RetrieveConfigurationCommitResponse),
                                    TZR_PROTO_VARIANT(17, "GenerateMergeApprovalSignatureResponse",
                                                      GenerateMergeApprovalSignatureResponse),
                                    TZR_PROTO_VARIANT(18, "MergeConfigurationCommitResponse",
                                                      MergeConfigurationCommitResponse),
                                    TZR_PROTO_VARIANT(19, "RetrieveConfigurationCommitApproversResponse",
                                                      RetrieveConfigurationCommitApproversResponse),
                                    TZR_PROTO_VARIANT(20, "CasAuxiliaryStateResponse",
                                                      CasAuxiliaryStateResponse),
                                    TZR_PROTO_VARIANT(21, "ReadAuxiliaryStateResponse",
                                                      ReadAuxiliaryStateResponse),
                                    TZR_PROTO_VARIANT(22, "RetrieveUsedAirlockQuotaResponse",
                                                      RetrieveUsedAirlockQuotaResponse),
                                    TZR_PROTO_VARIANT(23, "GetResultsSizeResponse",
                                                      GetResultsSizeResponse),
                                    TZR_PROTO_VARIANT(101, "EndorsementResponse",
                                                      identity_endorsement::EndorsementResponse)))
};

// Reads one length-delimited response; bytes after it are ignored. Throws DecodeError.
ZelResponse decode_zel_response_message(std::span<const std::uint8_t> bytes);

}  // namespace tzr::proto::zel_driver
