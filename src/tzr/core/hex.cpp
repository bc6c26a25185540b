/*
 * Turns hex text into bytes and bytes into lowercase hex text. Both decoders check the length
 * first and then share one digit loop, which throws HexError at the first bad character. The error
 * keeps that byte and its index, so that its two text forms can quote them.
 */
#include "tzr/core/hex.hpp"

#include "tzr/core/debug_text.hpp"

namespace tzr::hex {
namespace {

// Gives 0 to 15, or -1 for a byte that is no hex digit. Both letter cases count, so 'f' and 'F'
// give 15.
int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs an even length and space for half as many bytes at `out`; both decoders settle this before
// the call. An empty text writes nothing.
void decode_into(std::string_view text, std::uint8_t* out) {
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int values[2];
    for (std::size_t k = 0; k < 2; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      values[k] = digit_value(c);
      if (values[k] < 0) throw HexError{HexError::Kind::InvalidCharacter, c, i + k};
    }
    // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
    out[i / 2] = static_cast<std::uint8_t>(values[0] << 4 | values[1]);
  }
}

}  // namespace

std::string HexError::display() const {
  switch (kind) {
    case Kind::OddLength:
      return "Odd number of digits";
    case Kind::InvalidStringLength:
      return "Invalid string length";
    case Kind::InvalidCharacter:
      break;
  }
  // The offending byte is shown as the character of the same code point.
  return "Invalid character " + debug_char(static_cast<char32_t>(character)) + " at position " +
         std::to_string(position);
}

std::string HexError::debug() const {
  switch (kind) {
    case Kind::OddLength:
      return "OddLength";
    case Kind::InvalidStringLength:
      return "InvalidStringLength";
    case Kind::InvalidCharacter:
      break;
  }
  return "InvalidHexCharacter { c: " + debug_char(static_cast<char32_t>(character)) +
         ", index: " + std::to_string(position) + " }";
}

std::vector<std::uint8_t> decode(std::string_view text) {
  if (text.size() % 2 != 0) throw HexError{HexError::Kind::OddLength};
  std::vector<std::uint8_t> out(text.size() / 2);
  decode_into(text, out.data());
  return out;
}

std::vector<std::uint8_t> decode_exact(std::string_view text, std::size_t size) {
  if (text.size() % 2 != 0) throw HexError{HexError::Kind::OddLength};
  // Compares bytes, not digits: a size of 16 needs a text of 32 digits.
  if (text.size() / 2 != size) throw HexError{HexError::Kind::InvalidStringLength};
  std::vector<std::uint8_t> out(size);
  decode_into(text, out.data());
  return out;
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[data[i] >> 4];
    out[2 * i + 1] = kDigits[data[i] & 0xf];
  }
  return out;
}

}  // namespace tzr::hex
