/*
 * Binds the audience builder's version list, stored document and creation input to the shared room
 * front and forwards the operations to it. The functions that take text leave the parsing to the
 * front, while the typed ones start from a value already read. Reading a document from bytes is
 * the exception: it goes straight to the JSON codec.
 */
#include "tzr/audience_builder/data_room.hpp"

#include <utility>

#include "tzr/media/room_front.hpp"

namespace tzr::audience_builder::data_room {

using Front = media::RoomFront<ComputeVersions, AbMediaDcr, CreateAbMediaDcr>;

AbMediaDcr read_ab_media_dcr_json(std::string_view text) { return Front::read(text); }
AbMediaDcr read_ab_media_dcr_json(std::span<const std::uint8_t> bytes) {
  return json::from_bytes<AbMediaDcr>(bytes);
}
std::string write_ab_media_dcr_json(const AbMediaDcr& dcr) { return Front::write(dcr); }

AbMediaDcr create(CreateAbMediaDcr input) { return Front::create(std::move(input)); }
std::string create_serialized(std::string_view input) { return Front::create_serialized(input); }

proto::data_room::DataRoom compile(const AbMediaDcr& dcr) { return Front::compile(dcr); }
std::vector<std::uint8_t> compile_serialized(std::string_view input) {
  // Builds the whole message first and encodes it in a second step, so this path and
  // compile_serialized_encoded must keep yielding the same bytes.
  return proto::data_room::encode_data_room(Front::compile_text(input));
}
proto::EncodedBytes compile_serialized_encoded(std::string_view input) {
  return Front::compile_text_encoded(input);
}

std::vector<std::string> get_features_serialized(std::string_view input) {
  return Front::features_serialized(input);
}
std::string get_requirements_serialized(std::string_view input) {
  return Front::requirements_serialized(input);
}

AbMediaDcr convert_any_to_latest(AbMediaDcr dcr) { return Front::upgrade_to_latest(std::move(dcr)); }

}  // namespace tzr::audience_builder::data_room
