// Arbitrary input into the media insights request reader, the request
// compiler (with arbitrary authentication bytes) and the response decoder
// (with arbitrary driver answers). The input is split at its first NUL byte:
// the request text before it, the message bytes after it. Failures must be
// clean errors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "tzr/core/error.hpp"
#include "tzr/media_insights/request.hpp"
#include "tzr/media_insights/response.hpp"

namespace mi = tzr::media_insights;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t text_size = split ? static_cast<std::size_t>(split - data) : size;
  const std::string_view text(reinterpret_cast<const char*>(data), text_size);
  const std::span<const std::uint8_t> bytes =
      split ? std::span<const std::uint8_t>(split + 1, size - text_size - 1)
            : std::span<const std::uint8_t>();
  try {
    mi::request::compile_serialized(text, bytes);
  } catch (const tzr::CompileError&) {
  }
  try {
    mi::response::decompile_serialized(text, bytes);
  } catch (const tzr::CompileError&) {
  }
  return 0;
}
