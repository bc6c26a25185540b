#include "tzr/bindings/media_insights.hpp"

#include "tzr/media_insights/data_room.hpp"
#include "tzr/proto/encode_into.hpp"

namespace tzr::bindings {
namespace {

namespace mi = media_insights::data_room;

constexpr Prefix<failure::Compile> creating{"Failed to create Media Insights DCR: "};
constexpr Prefix<failure::Compile> compiling{"Failed to compile Media Insights DCR: "};
constexpr Prefix<failure::Compile> getting_features{"Failed to get features for MIDCR: "};
constexpr Prefix<failure::Compile> getting_requirements{"Failed to get requirements for MIDCR: "};
constexpr Prefix<failure::Compile> upgrading{"Failed to upgrade Media Insights DCR: "};
constexpr Prefix<failure::JsonWrite> encoding{"Failed to encode Media Insights DCR: "};

// A room's framed encoding, written straight into the new bytes object: with
// every feature on a room is 0.1 MB.
PyObject* new_encoded_room(const proto::data_room::DataRoom& room) {
  PyObject* bytes = nullptr;
  proto::encode_with_length_prefix_into(room, [&](std::size_t size) -> std::uint8_t* {
    bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    return bytes == nullptr ? nullptr : reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
  });
  return bytes;
}

}  // namespace

PyObject* create_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  return to_python(creating([&] { return mi::create_serialized(input); }));
}

PyObject* compile_media_insights_dcr_serialized(const Signature&, std::string_view input) {
  return new_encoded_room(compiling([&] { return mi::compile_document(input); }));
}

PyObject* get_media_insights_dcr_features_serialized(const Signature&, std::string_view input) {
  return to_python(getting_features([&] { return mi::get_features_serialized(input); }));
}

PyObject* get_media_insights_data_room_requirements_serialized(const Signature&,
                                                               std::string_view input) {
  return to_python(getting_requirements([&] { return mi::get_requirements_serialized(input); }));
}

PyObject* upgrade_media_insights_dcr_to_latest(const Signature&, std::string_view input) {
  auto dcr = decoding_input([&] { return mi::read_media_insights_dcr(input); });
  dcr = upgrading([&] { return mi::convert_any_to_latest(std::move(dcr)); });
  return to_python(encoding([&] { return mi::write_media_insights_dcr(dcr); }));
}

}  // namespace tzr::bindings
