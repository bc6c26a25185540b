// Drives the JSON reader and the record mapping with arbitrary bytes.
// Properties checked on every input:
//   - no crash, no sanitizer report, no uncaught exception but json::Error;
//   - whatever reads as a typed value writes back to text that reads as an
//     equal value and writes again to the same bytes;
//   - the stream reader and the buffered-value reader agree on success.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tzr/core/base64.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/feature/requirements.hpp"
#include "tzr/json/json.hpp"
#include "tzr/validation_config/v0.hpp"

namespace {

namespace json = tzr::json;

[[noreturn]] void violated() { __builtin_trap(); }

template <class T>
void check_type(std::span<const std::uint8_t> bytes, const json::Value* tree) {
  bool stream_ok = false;
  try {
    const T value = json::from_bytes<T>(bytes);
    stream_ok = true;
    const std::string once = json::to_string(value);
    const T again = json::from_text<T>(once);
    if (!(again == value)) violated();
    if (json::to_string(again) != once) violated();
  } catch (const json::Error& e) {
    if (stream_ok) violated();  // written text must read back
    (void)e.display();
    (void)e.debug();
  }
  if (tree) {
    bool tree_ok = false;
    try {
      (void)json::from_value<T>(*tree);
      tree_ok = true;
    } catch (const json::Error&) {
    }
    // A value that reads from the stream reads from its buffered tree too.
    if (stream_ok && !tree_ok) violated();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);

  std::optional<json::Value> tree;
  try {
    tree = json::from_bytes<json::Value>(bytes);
    const std::string once = json::to_string(*tree);
    const json::Value again = json::from_text<json::Value>(once);
    if (json::to_string(again) != once) violated();
  } catch (const json::Error&) {
  }
  const json::Value* t = tree ? &*tree : nullptr;

  using namespace tzr::validation_config::v0;
  check_type<std::vector<ColumnValidationV0>>(bytes, t);
  check_type<TableValidationV0>(bytes, t);
  check_type<tzr::feature::Requirements>(bytes, t);
  check_type<tzr::feature::RequirementFlag>(bytes, t);
  check_type<std::vector<tzr::EnclaveSpecification>>(bytes, t);
  check_type<std::vector<FormatType>>(bytes, t);
  check_type<std::vector<float>>(bytes, t);

  try {
    const auto decoded = tzr::base64::decode(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (tzr::base64::decode(tzr::base64::encode(decoded)) != decoded) violated();
  } catch (const tzr::base64::Base64Error& e) {
    (void)e.display();
  }
  return 0;
}
