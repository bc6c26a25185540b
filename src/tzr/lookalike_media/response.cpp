// The driver's answer to a lookalike media request, as JSON for the client.
// The request text tells which ZelResponse kind is expected.

#include "tzr/lookalike_media/request.hpp"
#include "tzr/media/response_framing.hpp"

namespace tzr::lookalike_media {
namespace {

namespace zel = proto::zel_driver;
using media::response::expect;

// The payload of the answer, inside the object keyed by the request kind.
void write_answer(json::Writer& w, std::size_t kind, const zel::ZelResponse& response) {
  const std::string_view name = kRequestKindNames[kind];
  if (name == "publishDataRoom") {
    // A refused room is reported as one line, like the other media rooms'.
    return media::response::publish_data_room(w, response,
                                              media::response::flatten_validation_error);
  }
  if (name == "retrieveDataRoom") {
    return media::response::retrieve_data_room(
        w, response,
        [](const proto::Bytes& bytes) { return read_lookalike_media_data_room_json_bytes(bytes); },
        [](const LookalikeMediaDataRoom& room) { return compile_lookalike_media_data_room(room); });
  }
  if (name == "retrievePublishedDatasets") {
    return media::response::retrieve_published_datasets(w, response);
  }
  if (const std::string_view node = request_compute_node_name(kind); !node.empty()) {
    return media::response::executed(w, response, node);
  }
  if (name.starts_with("publish")) {
    expect<zel::PublishDatasetToDataRoomResponse>(response);
    return;
  }
  // The remaining kinds unpublish a dataset.
  expect<zel::RemovePublishedDatasetResponse>(response);
}

}  // namespace

std::string decompile_lookalike_media_response_serialized(
    std::string_view input, std::span<const std::uint8_t> zel_response_serialized) {
  return media::response::decompile_serialized(
      input, zel_response_serialized,
      // Only the kind is used, but the whole request must read.
      [](std::string_view text) { return read_lookalike_media_request_json(text).kind; },
      [](std::size_t kind) { return kRequestKindNames[kind]; }, write_answer);
}

}  // namespace tzr::lookalike_media
