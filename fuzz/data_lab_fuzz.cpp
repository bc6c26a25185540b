// Arbitrary input into the data lab readers and operations: the text as a
// create form (the created lab, of whichever compute version, is compiled
// too), a stored lab (compiled, asked for its features, updated), and as the
// room of a compatibility check. The input is split at its first NUL
// bytes into up to three texts: the lab, then the second text (a media
// insights room, or the driver specification of an update), then the third
// (the python specification). Failures must be clean errors.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_lab/compiler/data_lab.hpp"
#include "tzr/json/error.hpp"

namespace lab = tzr::data_lab::compiler;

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
  std::vector<std::string_view> parts;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (parts.size() < 2) {
    const std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(rest.substr(0, nul));
    rest.remove_prefix(nul + 1);
  }
  parts.push_back(rest);
  const std::string_view text = parts[0];
  const std::string_view second = parts.size() > 1 ? parts[1] : std::string_view();
  const std::string_view third = parts.size() > 2 ? parts[2] : std::string_view();

  clean([&] {
    const std::string created = lab::create_data_lab_serialized(text);
    // A created lab reads back as written.
    if (lab::write_data_lab_json(lab::read_data_lab_json(created)) != created) __builtin_trap();
    lab::compile_data_lab_serialized(created);
  });
  clean([&] { lab::compile_data_lab_serialized(text); });
  clean([&] { lab::get_data_lab_features_serialized(text); });
  clean([&] { lab::update_enclave_specifications_serialized(text, second, third, third); });
  clean([&] { lab::is_data_lab_compatible_with_media_insights_dcr_serialized(text, second); });
  clean([&] {
    const std::string written = lab::write_data_lab_json(lab::read_data_lab_json(text));
    // Writing is stable: what was written once reads and writes the same.
    if (lab::write_data_lab_json(lab::read_data_lab_json(written)) != written) __builtin_trap();
  });
  return 0;
}
