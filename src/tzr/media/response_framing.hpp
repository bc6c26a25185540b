#pragma once
// What the response decoders of media rooms (media insights, lookalike,
// audience builder) share: the pairing of a request kind with its ZelResponse kind, the answers
// to publishing and retrieving a room, to listing published datasets and to
// starting a computation, and the envelope keyed by the request kind.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"
#include "tzr/core/hex.hpp"
#include "tzr/json/codec.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/debug.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::media::response {

namespace zel = proto::zel_driver;

// A driver's validation error of a published room as one line.
inline std::string flatten_validation_error(const proto::zel_driver::DataRoomValidationError& error) {
  std::string text = error.message;
  auto append = [&](std::string_view label, std::string_view value) {
    text += ", ";
    text += label;
    text += ": ";
    text += value;
  };
  if (error.compute_node_id) append("compute_node_id", *error.compute_node_id);
  if (error.user_permission_id) append("user_permission_id", *error.user_permission_id);
  if (error.permission_index) append("permission_index", std::to_string(*error.permission_index));
  if (error.attestation_specification_id) {
    append("attestation_specification_id", *error.attestation_specification_id);
  }
  // The label's spelling is what existing callers of the platform match on.
  if (error.authentication_method_id) {
    append("authentication_method_iid", *error.authentication_method_id);
  }
  return text;
}

// The words that differ between the room kinds' answers and errors.
struct Naming {
  std::string_view response_type;  // in "cannot decompile as <response_type>"
  std::string_view room;           // in "The recompiled <room> DCR representation ..."
  // The answer's key for the hash of each of the leaves "audiences",
  // "matching", "demographics", "segments", "embeddings", in that order.
  std::array<std::string_view, 5> dataset_hash_keys;
};

inline constexpr Naming kMediaNaming{
    .response_type = "MediaResponse",
    .room = "Media",
    .dataset_hash_keys = {"advertiserDatasetHashHex", "publisherDatasetHashHex",
                          "demographicsDatasetHashHex", "segmentsDatasetHashHex",
                          "embeddingsDatasetHashHex"}};

// The ZelResponse alternative (by its type) that answers a request kind.
template <class Expected>
const Expected& expect(const zel::ZelResponse& response, const Naming& naming = kMediaNaming) {
  if (const auto* answer = std::get_if<Expected>(&response.zel_response)) return *answer;
  throw CompileError("Unexpected ZelResponse, cannot decompile as " +
                     std::string(naming.response_type));
}

// {"dataRoomId": hex}; a refused room fails with its one-line validation error.
template <class Flatten>
void publish_data_room(json::Writer& w, const zel::ZelResponse& response, Flatten&& flatten,
                       const Naming& naming = kMediaNaming) {
  const auto& created =
      expect<zel::CreateDataRoomResponse>(response, naming).create_data_room_response;
  if (const auto* id = std::get_if<proto::Bytes>(&created)) {
    w.name_key("dataRoomId");
    w.string(hex::encode(*id));
    return;
  }
  if (const auto* refused = std::get_if<zel::DataRoomValidationError>(&created)) {
    throw CompileError(flatten(*refused));
  }
  throw CompileError("create_data_room_response not set");
}

// {"dataRoom": document}, once the stored document recompiles to the stored
// room. `read` takes the stored bytes (throws json::Error).
template <class Read, class CompileRoom>
void retrieve_data_room(json::Writer& w, const zel::ZelResponse& response, Read&& read,
                        CompileRoom&& compile_room, const Naming& naming = kMediaNaming) {
  const auto& retrieved = expect<zel::RetrieveDataRoomResponse>(response, naming);
  if (!retrieved.data_room) throw CompileError("data_room not set");
  if (!retrieved.high_level_representation) {
    throw CompileError("High-level representation not set in DCR, cannot interpret as Media DCR");
  }
  decltype(read(*retrieved.high_level_representation)) document;
  try {
    document = read(*retrieved.high_level_representation);
  } catch (const json::Error& e) {
    throw e.to_compile_error();
  }
  const proto::data_room::DataRoom recompiled = compile_room(document);
  if (!(*retrieved.data_room == recompiled)) {
    std::string message = "The recompiled " + std::string(naming.room) +
                          " DCR representation did not reproduce, verification failed\nGot:\n";
    message += proto::render_debug(*retrieved.data_room, proto::DebugStyle::Pretty);
    message += "\nRecompiled:\n";
    message += proto::render_debug(recompiled, proto::DebugStyle::Pretty);
    throw CompileError(std::move(message));
  }
  w.name_key("dataRoom");
  json::write(w, document);
}

// The hash of each dataset leaf as published (the last entry of a leaf wins),
// or null.
inline void retrieve_published_datasets(json::Writer& w, const zel::ZelResponse& response,
                                        const Naming& naming = kMediaNaming) {
  // Leaf names in the order of the answer's fields.
  static constexpr std::array<std::string_view, 5> kLeaves{"audiences", "matching", "demographics",
                                                           "segments", "embeddings"};
  std::array<const proto::Bytes*, kLeaves.size()> hashes{};
  for (const auto& dataset :
       expect<zel::RetrievePublishedDatasetsResponse>(response, naming).published_datasets) {
    for (std::size_t i = 0; i < kLeaves.size(); ++i) {
      if (dataset.leaf_id == kLeaves[i]) hashes[i] = &dataset.dataset_hash;
    }
  }
  for (std::size_t i = 0; i < kLeaves.size(); ++i) {
    w.name_key(naming.dataset_hash_keys[i]);
    if (hashes[i]) {
      w.string(hex::encode(*hashes[i]));
    } else {
      w.null();
    }
  }
}

inline void executed(json::Writer& w, const zel::ZelResponse& response, std::string_view node,
                     const Naming& naming = kMediaNaming) {
  const auto& job = expect<zel::ExecuteComputeResponse>(response, naming);
  w.name_key("computeNodeName");
  w.string(node);
  w.name_key("jobIdHex");
  w.string(hex::encode(job.job_id));
}

// Reads the request (`read_kind` throws json::Error), decodes the response,
// and writes {kind name: {answer}}. Throws CompileError.
template <class ReadKind, class KindName, class WriteAnswer>
std::string decompile_serialized(std::string_view input,
                                 std::span<const std::uint8_t> zel_response_serialized,
                                 ReadKind&& read_kind, KindName&& kind_name,
                                 WriteAnswer&& write_answer) {
  decltype(read_kind(input)) kind{};
  try {
    kind = read_kind(input);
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
  w.name_key(kind_name(kind));
  w.begin_object();
  write_answer(w, kind, response);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace tzr::media::response
