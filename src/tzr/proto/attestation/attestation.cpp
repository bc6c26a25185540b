/*
 * Instantiates the decoding template here, so that the header can offer a plain function without
 * including codec.hpp.
 */
#include "tzr/proto/attestation/attestation.hpp"

#include "tzr/proto/codec.hpp"

namespace tzr::proto::attestation {

AttestationSpecification decode_attestation_specification(std::span<const std::uint8_t> bytes) {
  return decode_with_length_prefix<AttestationSpecification>(bytes);
}

}  // namespace tzr::proto::attestation
