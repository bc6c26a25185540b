/*
 * Converts between bytes and base64 text through one alphabet and a reverse table derived from it.
 * Decoding runs in two stages: a body of whole four-symbol groups where '=' is refused, then a
 * tail of at most 12 characters where padding and a partial last group are handled. The first
 * problem met ends the work by throwing Base64Error, so no partial output is returned. Encoding
 * cannot fail on its input and always pads to a multiple of four.
 */
#include "tzr/core/base64.hpp"

#include <array>

namespace tzr::base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Symbol values stop at 63, so this marker cannot collide with one. '=' maps to it as well, which
// is why padding is tested before the table is used.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kPad = '=';

constexpr auto kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kInvalid;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  return t;
}();

[[noreturn]] void fail(Base64Error::Kind kind, std::size_t offset = 0, std::uint8_t byte = 0) {
  throw Base64Error{kind, offset, byte};
}

}  // namespace

std::string Base64Error::display() const {
  switch (kind) {
    case Kind::InvalidByte:
      return "Invalid byte " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
    case Kind::InvalidLength:
      return "Encoded text cannot have a 6-bit remainder.";
    case Kind::InvalidLastSymbol:
      break;
  }
  return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

std::vector<std::uint8_t> decode(std::string_view text) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t len = text.size();
  // A length of 4k+1 can never decode; it is reported before anything else,
  // unless the last character is plainly foreign (a trailing newline, say).
  if (len % 4 == 1) {
    const std::uint8_t last = in[len - 1];
    // "QUJDR" reports the length, while "QUJD" followed by a newline reports byte 10 at offset 4.
    if (last != kPad && kDecode[last] == kInvalid) fail(Base64Error::Kind::InvalidByte, len - 1, last);
    fail(Base64Error::Kind::InvalidLength);
  }
  // The last block (which may hold padding) is decoded with the padding rules;
  // everything before it must be plain symbols. The block starts on a multiple
  // of 8, holding the final 8 to 12 characters (fewer for short inputs).
  static constexpr std::size_t kTailByRemainder[8] = {8, 0, 10, 11, 12, 0, 6, 7};
  // The entries for remainders 1 and 5 are never used, as those lengths have already failed. A
  // length of 14 has remainder 6, giving a tail of 6 and a body of 8; a length of 12 is all tail.
  const std::size_t tail = kTailByRemainder[len % 8];
  const std::size_t body = len > tail ? len - tail : 0;

  std::vector<std::uint8_t> out;
  out.reserve(len / 4 * 3 + 3);
  std::uint32_t acc = 0;
  for (std::size_t i = 0; i < body; ++i) {
    const std::uint8_t m = kDecode[in[i]];
    if (m == kInvalid) fail(Base64Error::Kind::InvalidByte, i, in[i]);
    // Four symbols of 6 bits fill 24 bits, written as three bytes. The body is a multiple of 8
    // long, so no bits are left over when the loop ends.
    acc = (acc << 6) | m;
    if (i % 4 == 3) {
      out.push_back(static_cast<std::uint8_t>(acc >> 16));
      out.push_back(static_cast<std::uint8_t>(acc >> 8));
      out.push_back(static_cast<std::uint8_t>(acc));
      acc = 0;
    }
  }

  // Large enough because no tail exceeds 12 characters.
  std::uint8_t morsels[12];
  std::size_t count = 0;
  std::size_t padding = 0;
  std::size_t first_padding = 0;
  std::uint8_t last_symbol = 0;
  for (std::size_t i = body; i < len; ++i) {
    const std::uint8_t b = in[i];
    if (b == kPad) {
      // The body ends on a group boundary, so this remainder is the place within the group. In
      // "QUI=====" the '=' at offset 4 opens a new group, and the error names the first '=' at
      // offset 3.
      if ((i - body) % 4 < 2) fail(Base64Error::Kind::InvalidByte, padding ? first_padding : i, b);
      if (padding == 0) first_padding = i;
      ++padding;
      continue;
    }
    // A symbol after padding blames the padding: "QQ=B" reports byte 61 at offset 2.
    if (padding > 0) fail(Base64Error::Kind::InvalidByte, first_padding, kPad);
    const std::uint8_t m = kDecode[b];
    if (m == kInvalid) fail(Base64Error::Kind::InvalidByte, i, b);
    last_symbol = b;
    morsels[count++] = m;
  }
  // Whole groups of four, then the 2 or 3 symbols of a partial group.
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const std::uint32_t v = (std::uint32_t{morsels[k]} << 18) | (std::uint32_t{morsels[k + 1]} << 12) |
                            (std::uint32_t{morsels[k + 2]} << 6) | morsels[k + 3];
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
  }
  const std::size_t rest = count - k;
  if (rest == 1) fail(Base64Error::Kind::InvalidLength);  // unreachable by the length rule
  if (rest >= 2) {
    std::uint32_t v = (std::uint32_t{morsels[k]} << 18) | (std::uint32_t{morsels[k + 1]} << 12);
    if (rest == 3) v |= std::uint32_t{morsels[k + 2]} << 6;
    const std::uint32_t unused_mask = rest == 2 ? 0xFFFFu : 0xFFu;
    // Bits that do not reach an output byte must be zero, so that one byte string has one spelling
    // apart from padding. "QQ" gives 0x410000 and decodes to 0x41; "QR" gives 0x411000, whose
    // leftover 0x1000 fails with byte 82 at offset 1. Padding only follows symbols, so body +
    // count - 1 is the last symbol's offset.
    if (v & unused_mask) fail(Base64Error::Kind::InvalidLastSymbol, body + count - 1, last_symbol);
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (rest == 3) out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups, so the exact output size is reserved: 4 bytes need 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two symbols and "==", two give three symbols and "=". The byte 0x41
  // becomes "QQ==".
  if (rest) {
    std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace tzr::base64
