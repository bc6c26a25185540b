#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /), as enclave
// specifications carry their attestation specification.
//
// Decoding accepts full, partial or no '=' padding; '=' may only stand at the
// third or fourth place of the last group and be followed only by '='. No
// whitespace or other characters anywhere; a length (counting '=') of 4k+1 is
// refused; the unused low bits of the last symbol must be zero. The error texts
// reach users inside compile errors, so they are fixed:
//   "Invalid byte {byte}, offset {offset}."
//   "Encoded text cannot have a 6-bit remainder."
//   "Invalid last symbol {byte}, offset {offset}."

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tzr::base64 {

struct Base64Error {
  enum class Kind { InvalidByte, InvalidLength, InvalidLastSymbol };
  Kind kind;
  std::size_t offset = 0;  // 0-based index of the offending character
  std::uint8_t byte = 0;   // the offending character

  std::string display() const;
};

std::vector<std::uint8_t> decode(std::string_view text);  // throws Base64Error
// Standard alphabet with '=' padding.
std::string encode(std::span<const std::uint8_t> bytes);

}  // namespace tzr::base64
