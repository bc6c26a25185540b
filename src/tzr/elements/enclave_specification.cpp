/*
 * Turns the Base64 text of an attestation into bytes and rethrows a Base64Error as a CompileError,
 * so a caller handles one error type. The two functions differ only in the message; just the data
 * science form names the specification id.
 */
#include "tzr/elements/enclave_specification.hpp"

namespace tzr::elements {

std::vector<std::uint8_t> decode_attestation_bytes_for_media(std::string_view attestation_base64) {
  try {
    return base64::decode(attestation_base64);
  } catch (const base64::Base64Error& e) {
    throw CompileError("Failed to decode attestation specification: " + e.display());
  }
}

std::vector<std::uint8_t> decode_attestation_bytes_for_data_science(
    std::string_view id, std::string_view attestation_base64) {
  try {
    return base64::decode(attestation_base64);
  } catch (const base64::Base64Error& e) {
    throw CompileError("Failed to decode base64 attestation spec '" + std::string(id) +
                       "': " + e.display());
  }
}

}  // namespace tzr::elements
