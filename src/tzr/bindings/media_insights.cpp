/*
 * Runs the Media Insights room operations on JSON text handed over by `entry`, each failing step
 * behind its own prefix. Most are one step followed by `to_python`; compiling goes through
 * `room_bytes` instead, and upgrading chains three steps that can each fail with a different
 * message.
 */
#include "tzr/bindings/media_insights.hpp"

#include <cstddef>

#include "tzr/bindings/room_bytes.hpp"
#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/encoded_bytes.hpp"

namespace tzr::bindings {
namespace {

namespace mi = media_insights::data_room;

constexpr Prefix<failure::Compile> creating{"Failed to create Media Insights DCR: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile Media Insights DCR: "};
constexpr Prefix<failure::Compile> getting_features{"Failed to get features for MIDCR: "};
constexpr Prefix<failure::Compile> getting_requirements{"Failed to get requirements for MIDCR: "};
constexpr Prefix<failure::Compile> upgrading{"Failed to upgrade Media Insights DCR: "};
// Writing fails with a json::Error, not a CompileError, so this prefix needs the JsonWrite
// failure; with Compile the error would pass through unprefixed.
constexpr Prefix<failure::JsonWrite> encoding{"Failed to encode Media Insights DCR: "};

}  // namespace

PyObject* create_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  return to_python(creating([&] { return mi::create_serialized(input); }));
}

PyObject* compile_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  // Rooms of the versions that write as they build are written into the
  // bytes object returned; the others arrive encoded and are copied.
  thread_local std::size_t last_room_size = kFirstRoomSize;
  // If compiling throws, the partly written bytes object is released and the size hint keeps its
  // old value.
  return room_bytes(last_room_size,
                    [&] { return compiling([&] { return mi::compile_document_encoded(input); }); });
}

PyObject* get_media_insights_dcr_features_serialized(const Signature&, std::string_view input) {
  return to_python(getting_features([&] { return mi::get_features_serialized(input); }));
}

PyObject* get_media_insights_data_room_requirements_serialized(const Signature&,
                                                               std::string_view input) {
  return to_python(getting_requirements([&] { return mi::get_requirements_serialized(input); }));
}

PyObject* upgrade_media_insights_dcr_to_latest(const Signature&, std::string_view input) {
  // The order is read, convert, write. A malformed document therefore reports "Failed to decode
  // input: " with line and column, before any conversion is tried.
  auto dcr = decoding_input([&] { return mi::read_media_insights_dcr(input); });
  // `dcr` is moved into the conversion and then assigned its result, so the write below sees only
  // the converted room.
  dcr = upgrading([&] { return mi::convert_any_to_latest(std::move(dcr)); });
  return to_python(encoding([&] { return mi::write_media_insights_dcr(dcr); }));
}

}  // namespace tzr::bindings
