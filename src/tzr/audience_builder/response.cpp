/*
 * Turns the driver's answer to a request into the client's JSON. The shared framing receives three
 * functions: one reads the kind from the request text, one names it, and write_answer picks the
 * expected response and its writer from that kind. A kind that no earlier branch claims is handled
 * as an executed computation, so the branches above that fallback must cover the rest.
 */
#include "tzr/audience_builder/response.hpp"

#include "tzr/audience_builder/data_room.hpp"
#include "tzr/audience_builder/request.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media/response_framing.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::audience_builder::response {
namespace {

namespace zel = proto::zel_driver;
using request::RequestKind;

// The hash keys follow the order in which RequestKind lists the datasets: audiences, matching,
// demographics, segments, embeddings. The audiences.json leaf has no key here.
constexpr media::response::Naming kNaming{
    .response_type = "AbMediaResponse",
    .room = "Audience Builder",
    .dataset_hash_keys = {"audiencesDatasetHashHex", "matchingDatasetHashHex",
                          "demographicsDatasetHashHex", "segmentsDatasetHashHex",
                          "embeddingsDatasetHashHex"}};

template <class Expected>
const Expected& expect(const zel::ZelResponse& response) {
  return media::response::expect<Expected>(response, kNaming);
}

// A new dataset needs its kinds both here and in is_removal. A kind left out falls through to the
// last line of write_answer, where its compute node name is empty.
bool is_publication(RequestKind kind) {
  switch (kind) {
    case RequestKind::PublishAudiencesDataset:
    case RequestKind::PublishMatchingDataset:
    case RequestKind::PublishDemographicsDataset:
    case RequestKind::PublishSegmentsDataset:
    case RequestKind::PublishEmbeddingsDataset:
    case RequestKind::PublishAudiencesJson:
      return true;
    default:
      return false;
  }
}

bool is_removal(RequestKind kind) {
  switch (kind) {
    case RequestKind::UnpublishAudiencesDataset:
    case RequestKind::UnpublishMatchingDataset:
    case RequestKind::UnpublishDemographicsDataset:
    case RequestKind::UnpublishSegmentsDataset:
    case RequestKind::UnpublishEmbeddingsDataset:
    case RequestKind::UnpublishAudiencesJson:
      return true;
    default:
      return false;
  }
}

// The payload of the answer, inside the object keyed by the request kind.
void write_answer(json::Writer& w, RequestKind kind, const zel::ZelResponse& response) {
  if (kind == RequestKind::PublishDataRoom) {
    return media::response::publish_data_room(
        w, response, media::response::flatten_validation_error, kNaming);
  }
  if (kind == RequestKind::RetrieveDataRoom) {
    // The reader is overloaded, so a lambda settles the choice: the stored bytes go to the span
    // overload. The second lambda recompiles the document that was read, for the comparison with
    // the stored room.
    return media::response::retrieve_data_room(
        w, response,
        [](const proto::Bytes& bytes) { return data_room::read_ab_media_dcr_json(bytes); },
        [](const data_room::AbMediaDcr& room) { return data_room::compile(room); }, kNaming);
  }
  if (kind == RequestKind::RetrievePublishedDatasets) {
    return media::response::retrieve_published_datasets(w, response, kNaming);
  }
  if (is_publication(kind)) {
    // Called only to check the response kind; the returned message is dropped and no field is
    // written for this answer.
    expect<zel::PublishDatasetToDataRoomResponse>(response);
    return;
  }
  if (is_removal(kind)) {
    expect<zel::RemovePublishedDatasetResponse>(response);
    return;
  }
  // The branches above take 3 single kinds, 6 publications and 6 removals, 15 of the 38, which
  // leaves 23 kinds for this line.
  media::response::executed(w, response, request::compute_node_name(kind), kNaming);
}

}  // namespace

std::string decompile_serialized(std::string_view input,
                                 std::span<const std::uint8_t> zel_response_serialized) {
  return media::response::decompile_serialized(
      input, zel_response_serialized,
      // Only the kind is used, but the whole request must read.
      [](std::string_view text) { return request::parse_ab_media_request_json(text).kind; },
      [](RequestKind kind) { return request::kind_name(kind); }, write_answer);
}

}  // namespace tzr::audience_builder::response
