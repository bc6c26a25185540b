#pragma once
// Requests about one audience builder room: the JSON document a client sends
// (one key, the request kind, whose value holds the kind's parameters), its
// reader, and the compiler that turns it into the driver's ZelRequest.
//
//   Bytes out = request::compile_serialized(text, user_auth_bytes);
//
// The kinds come in six payload shapes; each kind keeps its own name in
// messages even where its shape equals another kind's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tzr/audience_builder/audience.hpp"
#include "tzr/audience_builder/data_room.hpp"
#include "tzr/media/request_framing.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::audience_builder::request {

using audience::RequestedAudiencePayload;

// In index order: the order of the unmatched-kind message and of dispatch.
enum class RequestKind : std::uint8_t {
  PublishDataRoom,
  RetrieveDataRoom,
  PublishAudiencesDataset,
  UnpublishAudiencesDataset,
  PublishMatchingDataset,
  UnpublishMatchingDataset,
  PublishDemographicsDataset,
  UnpublishDemographicsDataset,
  PublishSegmentsDataset,
  UnpublishSegmentsDataset,
  PublishEmbeddingsDataset,
  UnpublishEmbeddingsDataset,
  PublishAudiencesJson,
  UnpublishAudiencesJson,
  RetrievePublishedDatasets,
  ComputeInsights,
  GetMatchingValidationReport,
  GetSegmentsValidationReport,
  GetDemographicsValidationReport,
  GetAudiencesValidationReport,
  GetLookalikeAudienceStatistics,
  ComputeOverlapStatistics,
  GetAudienceUserListForPublisher,
  GetAudienceUserListForAdvertiser,
  GetAudienceUserListForPublisherLal,
  GetAudienceUserListForAdvertiserLal,
  GetAudiencesForPublisher,
  GetAudiencesForAdvertiser,
  IngestAudiencesReport,
  RetrieveModelQualityReport,
  RunCreateAudienceUserList,
  RunCreateAudienceUserListLal,
  EstimateAudienceSizeForAdvertiser,
  EstimateAudienceSizeForPublisher,
  EstimateAudienceSizeForAdvertiserLal,
  EstimateAudienceSizeForPublisherLal,
  GetDataAttributes,
  PythonEnvReport,
};
inline constexpr std::size_t kRequestKinds = 38;

// The document key of each kind, in index order.
extern const std::array<std::string_view, kRequestKinds> kKindNames;
std::string_view kind_name(RequestKind kind);
// Whether the kind runs a computation of the room.
bool is_compute(RequestKind kind);
// The room computation that a compute kind runs; empty for the other kinds.
std::string compute_node_name(RequestKind kind);

// A request: its kind and its payload, one of the shapes of
// media/request_framing.hpp.
using AbMediaRequest = media::request::Request<
    RequestKind,
    media::request::Payload<data_room::AbMediaDcr,
                            media::request::GenerateAudienceRun<RequestedAudiencePayload>,
                            media::request::LookalikeAudienceRun<RequestedAudiencePayload>>>;

// Reads a whole request text. Throws json::Error.
AbMediaRequest parse_ab_media_request_json(std::string_view text);

// The request text and the caller's length-delimited UserAuth in, the
// length-delimited ZelRequest out. The request is compiled before the
// authentication is decoded. Throws CompileError.
proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized);

}  // namespace tzr::audience_builder::request
