/*
 * Binds the operations on the stored room document to media::RoomFront, instantiated with this
 * room's compute versions, document type and creation type. Each function only forwards, so
 * behaviour common to them belongs in that template. Functions taking text pass it on unparsed,
 * while create, compile and convert_any_to_latest work on values already read.
 */
#include "tzr/media_insights/data_room.hpp"

#include <utility>

#include "tzr/media/room_front.hpp"

namespace tzr::media_insights::data_room {

using Front = media::RoomFront<ComputeVersions, MediaInsightsDcr, CreateMediaInsightsDcr>;

MediaInsightsDcr read_media_insights_dcr(std::string_view text) { return Front::read(text); }
std::string write_media_insights_dcr(const MediaInsightsDcr& dcr) { return Front::write(dcr); }

MediaInsightsDcr create(CreateMediaInsightsDcr parameters) {
  return Front::create(std::move(parameters));
}
std::string create_serialized(std::string_view input) { return Front::create_serialized(input); }

proto::data_room::DataRoom compile(const MediaInsightsDcr& dcr) { return Front::compile(dcr); }
proto::data_room::DataRoom compile_document(std::string_view input) {
  return Front::compile_text(input);
}
proto::EncodedBytes compile_document_encoded(std::string_view input) {
  return Front::compile_text_encoded(input);
}
// Builds the whole room first and then encodes it, whereas compile_document_encoded asks the front
// for framed bytes directly.
std::vector<std::uint8_t> compile_serialized(std::string_view input) {
  return proto::data_room::encode_data_room(Front::compile_text(input));
}

std::vector<std::string> get_features_serialized(std::string_view input) {
  return Front::features_serialized(input);
}
std::string get_requirements_serialized(std::string_view input) {
  return Front::requirements_serialized(input);
}

// Takes the document by value and moves it on, so a caller that still needs the old one passes a
// copy.
MediaInsightsDcr convert_any_to_latest(MediaInsightsDcr dcr) {
  return Front::upgrade_to_latest(std::move(dcr));
}

}  // namespace tzr::media_insights::data_room
