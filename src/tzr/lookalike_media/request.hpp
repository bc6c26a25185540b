#pragma once
// Requests about one lookalike media room: the JSON document a client sends
// (one key, the request kind, whose value holds the kind's payload), its
// reader, and the compiler that turns it into the driver's ZelRequest.
//
//   Bytes out = compile_lookalike_media_request_serialized(text, user_auth_bytes);
//
// The 25 kinds come in five payload shapes; each kind keeps its own name in
// reader messages ("struct variant LookalikeMediaRequest::<Kind>").

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tzr/json/codec.hpp"
#include "tzr/lookalike_media/data_room.hpp"
#include "tzr/media/request_framing.hpp"
#include "tzr/proto/zel_driver/request.hpp"

namespace tzr::lookalike_media {

inline constexpr std::size_t kRequestKinds = 25;

// The document key of each kind, in index order (the order of the
// unknown-kind message).
extern const std::array<std::string_view, kRequestKinds> kRequestKindNames;
// The room computation that a compute kind runs; empty for the other kinds.
std::string_view request_compute_node_name(std::size_t kind);

// The audience the publisher downloads; sent to the room as a parameter file.
struct RequestedAudiencePayload {
  std::string audience_type{};
  float reach = 0;

  static constexpr auto json_schema() {
    using S = RequestedAudiencePayload;
    return json::record("RequestedAudiencePayload", json::field("audienceType", &S::audience_type),
                        json::field("reach", &S::reach));
  }
};

// The kind is the index into kRequestKindNames; the payload is one of the
// shapes of media/request_framing.hpp.
using LookalikeMediaRequest = media::request::Request<
    std::size_t,
    media::request::Payload<LookalikeMediaDataRoom,
                            media::request::RequestedAudienceRun<RequestedAudiencePayload>>>;

// Reads a whole request text. Throws json::Error.
LookalikeMediaRequest read_lookalike_media_request_json(std::string_view text);

// The request text and the caller's length-delimited UserAuth in, the
// length-delimited ZelRequest out. The request is compiled before the
// authentication is decoded. Throws CompileError.
proto::Bytes compile_lookalike_media_request_serialized(
    std::string_view input, std::span<const std::uint8_t> user_auth_serialized);

// The request text that was sent and the driver's length-delimited
// ZelResponse in, the JSON answer keyed by the request kind out. A retrieved
// room is only handed out once its stored document recompiles to the stored
// room. Throws CompileError.
std::string decompile_lookalike_media_response_serialized(
    std::string_view input, std::span<const std::uint8_t> zel_response_serialized);

}  // namespace tzr::lookalike_media
