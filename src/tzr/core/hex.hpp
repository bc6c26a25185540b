#pragma once
// Hex decoding of identifiers that arrive as text. The error texts reach users
// inside CompileError messages, so they are fixed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/core/error.hpp"

namespace tzr::hex {

struct HexError {
  enum class Kind { InvalidCharacter, OddLength, InvalidStringLength };
  Kind kind;
  unsigned char character = 0;  // the offending byte, for InvalidCharacter
  std::size_t position = 0;     // its 0-based byte index

  std::string display() const;
  // The structural form quoted by some messages: "OddLength",
  // "InvalidStringLength", "InvalidHexCharacter { c: 'g', index: 1 }".
  std::string debug() const;
  CompileError to_compile_error() const { return CompileError(display()); }
};

// Decodes a text of any even length. Odd length is reported before any bad digit.
std::vector<std::uint8_t> decode(std::string_view text);  // throws HexError
// Decodes a text that must give exactly `size` bytes.
std::vector<std::uint8_t> decode_exact(std::string_view text, std::size_t size);  // throws HexError

std::string encode(const std::uint8_t* data, std::size_t size);
inline std::string encode(const std::vector<std::uint8_t>& data) {
  return encode(data.data(), data.size());
}

}  // namespace tzr::hex
