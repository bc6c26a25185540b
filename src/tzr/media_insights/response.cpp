/*
 * Turns the driver's serialized response into the JSON answer for the request that caused it. The
 * request text is read again to learn its kind, which selects the key of the answer and the branch
 * of write_answer that handles the payload. Shared helpers in media::response do the decoding and
 * framing, and the callbacks passed to them supply what is particular to this room.
 */
#include "tzr/media_insights/response.hpp"

#include <array>
#include <optional>
#include <utility>
#include <variant>

#include "tzr/json/codec.hpp"
#include "tzr/media/response_framing.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/media_insights/request.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::media_insights::response {
namespace {

namespace zel = proto::zel_driver;
using request::RequestKind;

using media::response::expect;

// The payload of the answer, inside the object keyed by the request kind.
void write_answer(json::Writer& w, RequestKind kind, const zel::ZelResponse& response) {
  // There is no default, so a compiler that warns about unhandled enumerators points out a new
  // RequestKind. A kind without a case would fall through to the end and write no payload.
  switch (kind) {
    case RequestKind::PublishDataRoom:
      return media::response::publish_data_room(w, response, media::response::flatten_validation_error);
    case RequestKind::RetrieveDataRoom:
      // The first callback reads the room document from bytes and the second compiles it. A
      // document whose compute reads as Unknown still parses, but compiling it throws.
      return media::response::retrieve_data_room(
          w, response,
          [](const proto::Bytes& bytes) {
            return json::from_bytes<data_room::MediaInsightsDcr>(bytes);
          },
          [](const data_room::MediaInsightsDcr& room) { return data_room::compile(room); });
    case RequestKind::RetrievePublishedDatasets:
      return media::response::retrieve_published_datasets(w, response);
    case RequestKind::PublishAdvertiserDataset:
    case RequestKind::PublishPublisherUsersDataset:
    case RequestKind::PublishDemographicsDataset:
    case RequestKind::PublishSegmentsDataset:
    case RequestKind::PublishEmbeddingsDataset:
    case RequestKind::PublishActivatedAudiencesConfig:
      // These six kinds share one response type. The writer is not passed to expect, so this
      // branch adds nothing to the payload.
      expect<zel::PublishDatasetToDataRoomResponse>(response);
      return;
    case RequestKind::UnpublishPublisherUsersDataset:
    case RequestKind::UnpublishAdvertiserDataset:
    case RequestKind::UnpublishDemographicsDataset:
    case RequestKind::UnpublishEmbeddingsDataset:
    case RequestKind::UnpublishSegmentsDataset:
    case RequestKind::UnpublishActivatedAudiencesConfig:
      // As for publishing, only the response type matters here and no payload is written.
      expect<zel::RemovePublishedDatasetResponse>(response);
      return;
    case RequestKind::ComputeInsights:
    case RequestKind::ComputeAvailableAudiences:
    case RequestKind::ComputeOverlapStatistics:
    case RequestKind::GetAudienceUserList:
    case RequestKind::GetAudienceUserListForAdvertiser:
    case RequestKind::GetAudiencesForPublisher:
    case RequestKind::GetAudiencesForAdvertiser:
    case RequestKind::IngestAudiencesReport:
    case RequestKind::RetrieveModelQualityReport:
      // The node name comes from the request table, so request and answer refer to the same
      // computation. A kind listed here needs a row there whose shape runs a computation, or the
      // name is empty.
      return media::response::executed(w, response, request::compute_node_name(kind));
  }
}

}  // namespace

// The input is the request text, not a room document, and it must be the request this response
// answers, because the kind is taken from it alone.
std::string decompile_serialized(std::string_view input,
                                 std::span<const std::uint8_t> zel_response_serialized) {
  return media::response::decompile_serialized(
      input, zel_response_serialized,
      // Only the kind is used, but the whole request must read.
      [](std::string_view text) { return request::parse_media_insights_request_json(text).kind; },
      [](RequestKind kind) { return request::kind_name(kind); },
      [](json::Writer& w, RequestKind kind, const zel::ZelResponse& response) {
        // Passes on the kind found by the first callback, so the request is not parsed a second
        // time.
        write_answer(w, kind, response);
      });
}

}  // namespace tzr::media_insights::response
