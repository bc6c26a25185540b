#include "tzr/audience_builder/response.hpp"

#include <array>
#include <utility>
#include <variant>

#include "tzr/audience_builder/data_room.hpp"
#include "tzr/audience_builder/request.hpp"
#include "tzr/core/hex.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/debug.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::audience_builder::response {
namespace {

namespace zel = proto::zel_driver;
using request::RequestKind;

// The ZelResponse alternative (by its type) that answers a request kind.
template <class Expected>
const Expected& expect(const zel::ZelResponse& response) {
  if (const auto* answer = std::get_if<Expected>(&response.zel_response)) return *answer;
  throw CompileError("Unexpected ZelResponse, cannot decompile as AbMediaResponse");
}

void publish_data_room(json::Writer& w, const zel::ZelResponse& response) {
  const auto& created = expect<zel::CreateDataRoomResponse>(response).create_data_room_response;
  if (const auto* id = std::get_if<proto::Bytes>(&created)) {
    w.name_key("dataRoomId");
    w.string(hex::encode(*id));
    return;
  }
  if (const auto* refused = std::get_if<zel::DataRoomValidationError>(&created)) {
    throw CompileError(media_insights::data_room::flatten_validation_error(*refused));
  }
  throw CompileError("create_data_room_response not set");
}

void retrieve_data_room(json::Writer& w, const zel::ZelResponse& response) {
  const auto& retrieved = expect<zel::RetrieveDataRoomResponse>(response);
  if (!retrieved.data_room) throw CompileError("data_room not set");
  if (!retrieved.high_level_representation) {
    throw CompileError("High-level representation not set in DCR, cannot interpret as Media DCR");
  }
  data_room::AbMediaDcr document;
  try {
    document = data_room::read_ab_media_dcr_json(*retrieved.high_level_representation);
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
  const proto::data_room::DataRoom recompiled = data_room::compile(document);
  if (!(*retrieved.data_room == recompiled)) {
    std::string message =
        "The recompiled Audience Builder DCR representation did not reproduce, verification "
        "failed\nGot:\n";
    message += proto::render_debug(*retrieved.data_room, proto::DebugStyle::Pretty);
    message += "\nRecompiled:\n";
    message += proto::render_debug(recompiled, proto::DebugStyle::Pretty);
    throw CompileError(std::move(message));
  }
  w.name_key("dataRoom");
  json::write(w, document);
}

void retrieve_published_datasets(json::Writer& w, const zel::ZelResponse& response) {
  // Leaf names in the order of the answer's fields.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kLeaves{{
      {"audiences", "audiencesDatasetHashHex"},
      {"matching", "matchingDatasetHashHex"},
      {"demographics", "demographicsDatasetHashHex"},
      {"segments", "segmentsDatasetHashHex"},
      {"embeddings", "embeddingsDatasetHashHex"},
  }};
  std::array<const proto::Bytes*, kLeaves.size()> hashes{};
  for (const auto& dataset :
       expect<zel::RetrievePublishedDatasetsResponse>(response).published_datasets) {
    for (std::size_t i = 0; i < kLeaves.size(); ++i) {
      if (dataset.leaf_id == kLeaves[i].first) hashes[i] = &dataset.dataset_hash;
    }
  }
  for (std::size_t i = 0; i < kLeaves.size(); ++i) {
    w.name_key(kLeaves[i].second);
    if (hashes[i]) {
      w.string(hex::encode(*hashes[i]));
    } else {
      w.null();
    }
  }
}

void executed(json::Writer& w, const zel::ZelResponse& response, RequestKind kind) {
  const auto& job = expect<zel::ExecuteComputeResponse>(response);
  w.name_key("computeNodeName");
  w.string(request::compute_node_name(kind));
  w.name_key("jobIdHex");
  w.string(hex::encode(job.job_id));
}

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
  if (kind == RequestKind::PublishDataRoom) return publish_data_room(w, response);
  if (kind == RequestKind::RetrieveDataRoom) return retrieve_data_room(w, response);
  if (kind == RequestKind::RetrievePublishedDatasets) {
    return retrieve_published_datasets(w, response);
  }
  if (is_publication(kind)) {
    expect<zel::PublishDatasetToDataRoomResponse>(response);
    return;
  }
  if (is_removal(kind)) {
    expect<zel::RemovePublishedDatasetResponse>(response);
    return;
  }
  executed(w, response, kind);
}

}  // namespace

std::string decompile_serialized(std::string_view input,
                                 std::span<const std::uint8_t> zel_response_serialized) {
  RequestKind kind{};
  try {
    // Only the kind is used, but the whole request must read.
    kind = request::parse_ab_media_request_json(input).kind;
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
  zel::ZelResponse response;
  try {
    response = zel::decode_zel_response_message(zel_response_serialized);
  } catch (const proto::DecodeError& e) {
    throw e.to_compile_error();
  }
  if (std::holds_alternative<std::monostate>(response.zel_response)) {
    throw CompileError("zel_response not set");
  }
  if (const auto* failure = std::get_if<std::string>(&response.zel_response)) {
    throw CompileError(*failure);
  }
  json::Writer w;
  w.begin_object();
  w.name_key(request::kind_name(kind));
  w.begin_object();
  write_answer(w, kind, response);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace tzr::audience_builder::response
