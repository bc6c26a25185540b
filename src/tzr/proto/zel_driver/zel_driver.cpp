/*
 * Binds the shared length-prefix codec to four concrete message types, decoding UserAuth and
 * ZelResponse and encoding ZelRequest and DataRoomMetadata, so that callers use plain functions
 * and the codec templates are instantiated here.
 */
#include "tzr/proto/codec.hpp"
#include "tzr/proto/zel_driver/request.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace tzr::proto::zel_driver {

UserAuth decode_user_auth(std::span<const std::uint8_t> bytes) {
  return decode_with_length_prefix<UserAuth>(bytes);
}

Bytes encode_zel_request(const ZelRequest& request) { return encode_with_length_prefix(request); }

Bytes encode_data_room_metadata(const DataRoomMetadata& metadata) {
  return encode_with_length_prefix(metadata);
}

ZelResponse decode_zel_response_message(std::span<const std::uint8_t> bytes) {
  return decode_with_length_prefix<ZelResponse>(bytes);
}

}  // namespace tzr::proto::zel_driver
