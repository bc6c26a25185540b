/*
 * Each function here takes arguments already converted by `entry`, runs one lookalike media
 * operation behind a prefix that names the failing step, and turns the result into a Python
 * object. Compiling a room takes another path: `room_bytes` lets the room be written into the
 * bytes object that is returned, so no `to_python` follows. The functions share no mutable state;
 * the one value kept between calls is the size hint inside the compile function.
 */
#include "tzr/bindings/lookalike_media.hpp"

#include "tzr/bindings/room_bytes.hpp"
#include "tzr/lookalike_media/data_room.hpp"
#include "tzr/lookalike_media/request.hpp"

namespace tzr::bindings {
namespace {

namespace lm = lookalike_media;

// These catch only CompileError and put its display text after the prefix; an error of another
// type leaves the step unchanged.
constexpr Prefix<failure::Compile> creating{"Failed to create LAL DCR: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile LAL DCR: "};
constexpr Prefix<failure::Compile> getting_features{"Failed to get features for LMDCR: "};
constexpr Prefix<failure::Compile> getting_consumed{"Failed to get consumed datasets for LMDCR: "};
constexpr Prefix<failure::Compile> compiling_request{"Failed to compile LMDCR request: "};
constexpr Prefix<failure::Compile> decompiling_response{"Failed to decompile LMDCR response: "};

// Views the same memory as unsigned bytes without copying, so the span must not outlive the bytes
// behind `bytes`. Length comes from the view, so zero bytes inside the data are kept.
std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace

PyObject* create_lookalike_media_data_room_serialized(const Signature&, std::string_view input) {
  return to_python(
      creating([&] { return lm::create_lookalike_media_data_room_serialized(input); }));
}

PyObject* compile_lookalike_media_data_room_serialized(const Signature&, std::string_view input) {
  // Every version writes its room as it builds it, into the bytes object returned.
  thread_local std::size_t last_room_size = kFirstRoomSize;
  // The hint is kept per thread and updated only after a room was written into the bytes object.
  // It starts at 131072 bytes: a room of 120000 leaves 11072 unused, within an eighth (16384), so
  // its length is set in place, while one of 100000 leaves 31072 and is resized.
  return room_bytes(last_room_size, [&] {
    return compiling([&] { return lm::compile_lookalike_media_data_room_encoded(input); });
  });
}

PyObject* get_lookalike_media_data_room_features_serialized(const Signature&,
                                                            std::string_view input) {
  return to_python(getting_features(
      [&] { return lm::get_lookalike_media_data_room_features_serialized(input); }));
}

PyObject* get_lookalike_media_data_room_consumed_datasets_serialized(const Signature&,
                                                                     std::string_view input) {
  return to_python(getting_consumed(
      [&] { return lm::get_lookalike_media_data_room_consumed_datasets_serialized(input); }));
}

PyObject* get_lookalike_media_node_names_from_data_lab_data_type(const Signature&,
                                                                 std::string_view input) {
  // No Prefix wraps this call, so whatever it throws leaves with its own message.
  return to_python(lm::node_name_from_data_lab_data_type(input));
}

PyObject* compile_lookalike_media_request_serialized(const Signature&, std::string_view input,
                                                     std::string_view user_auth_serialized) {
  return to_python(compiling_request([&] {
    return lm::compile_lookalike_media_request_serialized(input, as_bytes(user_auth_serialized));
  }));
}

PyObject* decompile_lookalike_media_response_serialized(const Signature&, std::string_view input,
                                                        std::string_view zel_response_serialized) {
  return to_python(decompiling_response([&] {
    return lm::decompile_lookalike_media_response_serialized(input,
                                                             as_bytes(zel_response_serialized));
  }));
}

}  // namespace tzr::bindings
