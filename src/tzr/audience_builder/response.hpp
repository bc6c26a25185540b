#pragma once
// The driver's answer to an audience builder request, as JSON for the client.
// The request text tells which ZelResponse kind is expected; a retrieved room
// is only handed out once its stored document recompiles to the stored room.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tzr::audience_builder::response {

// The request text that was sent and the driver's length-delimited
// ZelResponse in, the JSON answer keyed by the request kind out. The request
// is read before the response is decoded. Throws CompileError.
std::string decompile_serialized(std::string_view input,
                                 std::span<const std::uint8_t> zel_response_serialized);

}  // namespace tzr::audience_builder::response
