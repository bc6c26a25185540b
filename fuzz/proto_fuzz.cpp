// Fuzzes the framed decoders of the messages that arrive from outside: the
// first byte picks the decoder, the rest is its input. A decoded message is
// encoded again and decoded again: the result must be the same message, and
// its encoding the same bytes. Room, commit and attestation messages are also
// rendered, in both styles.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/commit.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/debug.hpp"
#include "tzr/proto/zel_driver/request.hpp"
#include "tzr/proto/zel_driver/response.hpp"

namespace {

using namespace tzr::proto;

template <class T>
void check(std::span<const std::uint8_t> input, T (*decode)(std::span<const std::uint8_t>),
           bool render) {
  T first;
  try {
    first = decode(input);
  } catch (const DecodeError&) {
    return;
  }
  const Bytes encoded = encode_with_length_prefix(first);
  const T second = decode(encoded);  // must not throw
  if (!(second == first)) std::abort();
  if (encode_with_length_prefix(second) != encoded) std::abort();
  if (encoded.size() != varint_size(encoded_size(first)) + encoded_size(first)) std::abort();
  if (render) {
    (void)render_debug(first, DebugStyle::Compact);
    (void)render_debug(first, DebugStyle::Pretty);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      check(input, data_room::decode_data_room_message, true);
      break;
    case 1:
      check(input, data_room::decode_configuration_commit_message, true);
      break;
    case 2:
      check(input, attestation::decode_attestation_specification, true);
      break;
    case 3:
      check(input, zel_driver::decode_user_auth, false);
      break;
    case 4:
      check(input, zel_driver::decode_zel_response_message, false);
      break;
  }
  return 0;
}
