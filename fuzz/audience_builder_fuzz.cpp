// Arbitrary input into the audience builder readers and codecs: the room and
// creation documents through every room operation, the audience reader and
// the audience queries, the request reader and compiler (with arbitrary
// authentication bytes) and the response decoder (with arbitrary driver
// answers). The input is split at its first NUL byte: the text before it,
// the message bytes after it; the text is also cut at line feeds into a list
// of audience texts whose first line names the target. Failures must be clean
// errors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "tzr/audience_builder/audience.hpp"
#include "tzr/audience_builder/data_room.hpp"
#include "tzr/audience_builder/request.hpp"
#include "tzr/audience_builder/response.hpp"
#include "tzr/core/error.hpp"
#include "tzr/json/error.hpp"

namespace ab = tzr::audience_builder;

namespace {

template <class F>
void clean(F&& f) {
  try {
    f();
  } catch (const tzr::CompileError&) {
  } catch (const tzr::json::Error&) {
  } catch (const ab::audience::QueryError&) {
  }
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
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

  clean([&] { ab::data_room::create_serialized(text); });
  clean([&] { ab::data_room::compile_serialized(text); });
  clean([&] { ab::data_room::get_features_serialized(text); });
  clean([&] { ab::data_room::get_requirements_serialized(text); });
  clean([&] {
    auto upgraded =
        ab::data_room::convert_any_to_latest(ab::data_room::read_ab_media_dcr_json(text));
    ab::data_room::write_ab_media_dcr_json(upgraded);
  });
  clean([&] { ab::data_room::read_ab_media_dcr_json(bytes); });
  clean([&] { ab::request::compile_serialized(text, bytes); });
  clean([&] { ab::response::decompile_serialized(text, bytes); });

  // Audience lists: every line after the first that reads as an audience.
  const std::vector<std::string_view> lines = lines_of(text);
  std::vector<ab::audience::Audience> audiences;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    clean([&] { audiences.push_back(ab::audience::read_audience_json(lines[i])); });
  }
  const std::string_view target = lines.front();
  clean([&] { ab::audience::get_audience_dependencies(target, audiences, {}); });
  clean([&] { ab::audience::does_audience_depend_on_lookalike_audience(target, audiences); });
  clean([&] { tzr::json::to_string(ab::audience::get_parameter_payloads(target, audiences)); });
  return 0;
}
