// Arbitrary input into the media insights readers and codecs: the room and
// creation documents through every room operation, the request reader and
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
#include "tzr/media_insights/data_room.hpp"
#include "tzr/media_insights/request.hpp"
#include "tzr/media_insights/response.hpp"

namespace mi = tzr::media_insights;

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

  clean([&] { mi::data_room::create_serialized(text); });
  clean([&] { mi::data_room::compile_serialized(text); });
  clean([&] { mi::data_room::get_features_serialized(text); });
  clean([&] { mi::data_room::get_requirements_serialized(text); });
  clean([&] {
    auto upgraded = mi::data_room::convert_any_to_latest(mi::data_room::read_media_insights_dcr(text));
    mi::data_room::write_media_insights_dcr(upgraded);
  });
  clean([&] { mi::request::compile_serialized(text, bytes); });
  clean([&] { mi::response::decompile_serialized(text, bytes); });
  return 0;
}
