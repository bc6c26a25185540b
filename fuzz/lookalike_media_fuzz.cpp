// Arbitrary input into the lookalike media readers and codecs: the room and
// create documents of every version (legacy v0 to v2, compute v0 to v3; the
// corpus holds one of each, and every one compiles) through every room
// operation, the request reader and
// compiler (with arbitrary authentication bytes) and the response decoder
// (with arbitrary driver answers). The input is split at its first NUL byte:
// the text before it, the message bytes after it. Failures must be clean
// errors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"
#include "tzr/lookalike_media/data_room.hpp"
#include "tzr/lookalike_media/request.hpp"

namespace lm = tzr::lookalike_media;

namespace {

template <class F>
void clean(F&& f) {
  try {
    f();
  } catch (const tzr::CompileError&) {
  } catch (const tzr::json::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t text_size = split ? static_cast<std::size_t>(split - data) : size;
  const std::string_view text(reinterpret_cast<const char*>(data), text_size);
  const std::span<const std::uint8_t> bytes =
      split ? std::span<const std::uint8_t>(split + 1, size - text_size - 1)
            : std::span<const std::uint8_t>();

  clean([&] { lm::create_lookalike_media_data_room_serialized(text); });
  clean([&] { lm::compile_lookalike_media_data_room_serialized(text); });
  clean([&] { lm::get_lookalike_media_data_room_features_serialized(text); });
  clean([&] { lm::get_lookalike_media_data_room_consumed_datasets_serialized(text); });
  clean([&] {
    // Whatever reads must write and read back to the same room.
    const auto room = lm::read_lookalike_media_data_room_json(text);
    if (!(lm::read_lookalike_media_data_room_json(lm::serialize(room)) == room)) __builtin_trap();
  });
  clean([&] { lm::read_lookalike_media_data_room_json_bytes(bytes); });
  clean([&] { lm::compile_lookalike_media_request_serialized(text, bytes); });
  clean([&] { lm::decompile_lookalike_media_response_serialized(text, bytes); });
  return 0;
}
