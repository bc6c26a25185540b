#pragma once
// Requests about one media insights room: the JSON document a client sends
// (one key, the request kind, whose value holds the kind's parameters), its
// reader, and the compiler that turns it into the driver's ZelRequest.
//
//   Bytes out = request::compile_serialized(text, user_auth_bytes);
//
// The kinds come in five payload shapes; each kind keeps its own name in
// messages even where its shape equals another kind's.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tzr/json/codec.hpp"
#include "tzr/media/request_framing.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::media_insights::request {

// In index order: the order of the unmatched-kind message and of dispatch.
enum class RequestKind : std::uint8_t {
  PublishDataRoom,
  RetrieveDataRoom,
  PublishAdvertiserDataset,
  PublishPublisherUsersDataset,
  UnpublishPublisherUsersDataset,
  UnpublishAdvertiserDataset,
  UnpublishDemographicsDataset,
  UnpublishEmbeddingsDataset,
  UnpublishSegmentsDataset,
  RetrievePublishedDatasets,
  ComputeInsights,
  PublishDemographicsDataset,
  PublishSegmentsDataset,
  PublishEmbeddingsDataset,
  PublishActivatedAudiencesConfig,
  UnpublishActivatedAudiencesConfig,
  ComputeAvailableAudiences,
  ComputeOverlapStatistics,
  GetAudienceUserList,
  GetAudienceUserListForAdvertiser,
  GetAudiencesForPublisher,
  GetAudiencesForAdvertiser,
  IngestAudiencesReport,
  RetrieveModelQualityReport,
};
inline constexpr std::size_t kRequestKinds = 24;

// The document key of each kind, in index order.
extern const std::array<std::string_view, kRequestKinds> kKindNames;
std::string_view kind_name(RequestKind kind);
// The room computation that a compute kind runs; empty for the other kinds.
std::string_view compute_node_name(RequestKind kind);

// The audience whose user list is asked for; sent to the room as a parameter file.
struct RequestedAudiencePayload {
  std::string audience_type{};
  std::string activation_type{};
  std::optional<float> reach{};  // null, missing and (in the array form) left out: none

  static constexpr auto json_schema() {
    using S = RequestedAudiencePayload;
    return json::record("RequestedAudiencePayload", json::field("audience_type", &S::audience_type),
                        json::field("activation_type", &S::activation_type),
                        json::defaulted("reach", &S::reach));
  }
};

// A request: its kind and its payload, one of the shapes of
// media/request_framing.hpp.
using MediaInsightsRequest = media::request::Request<
    RequestKind,
    media::request::Payload<data_room::MediaInsightsDcr,
                            media::request::RequestedAudienceRun<RequestedAudiencePayload>>>;

// Reads a whole request text. Throws json::Error.
MediaInsightsRequest parse_media_insights_request_json(std::string_view text);

// The request text and the caller's length-delimited UserAuth in, the
// length-delimited ZelRequest out. The request is compiled before the
// authentication is decoded. Throws CompileError.
proto::Bytes compile_serialized(std::string_view input,
                                std::span<const std::uint8_t> user_auth_serialized);

}  // namespace tzr::media_insights::request
