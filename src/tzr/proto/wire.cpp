/*
 * Decodes the irregular cases of the wire format and reports what is malformed. The readers move
 * the Reader's position forward as they consume bytes and throw DecodeError through fail, so after
 * an error the position may lie inside a broken field. Keys are built on varints, and skipping an
 * unknown field is built on both. The UTF-8 check and the repeated-field count are noexcept and
 * answer with a plain value instead.
 */
#include "tzr/proto/wire.hpp"

#include "tzr/core/debug_text.hpp"

namespace tzr::proto {

const char* wire_type_name(WireType type) noexcept {
  switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "?";
}

// Walks the stack from first to last: entries (A, x) and (B, y) with description "d" end the text
// with "A.x: B.y: d".
std::string DecodeError::display() const {
  std::string out = "failed to decode Protobuf message: ";
  for (const auto& [message, field] : stack) {
    out.append(message);
    out.push_back('.');
    out.append(field);
    out.append(": ");
  }
  out.append(description);
  return out;
}

std::string DecodeError::debug() const {
  std::string out = "DecodeError { description: ";
  out += debug_quoted(description);
  out += ", stack: [";
  bool first = true;
  for (const auto& [message, field] : stack) {
    if (!first) out += ", ";
    first = false;
    out += '(';
    out += debug_quoted(message);
    out += ", ";
    out += debug_quoted(field);
    out += ')';
  }
  out += "] }";
  return out;
}

void fail(std::string description) { throw DecodeError(std::move(description)); }

void fail(const char* description) { throw DecodeError(description); }

void fail_wire_type(WireType actual, WireType expected) {
  fail(std::string("invalid wire type: ") + wire_type_name(actual) + " (expected " +
       wire_type_name(expected) + ")");
}

// Each byte gives seven bits, lowest group first, and a byte below 0x80 ends the number: AC 02 is
// 0x2C + (2 << 7) = 300.
std::uint64_t read_varint_slow(Reader& in) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (in.pos == in.end) fail("invalid varint");
    const std::uint8_t b = *in.pos++;
    value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) {
      // Nine bytes fill 63 bits, so the tenth may add only bit 63; a larger value would lose bits
      // in the shift.
      if (i == 9 && b > 1) fail("invalid varint");
      return value;
    }
  }
  fail("invalid varint");
}

// The low three bits are the wire type and the rest the tag: key 0x12 gives type 2, tag 2. The
// 32-bit limit is checked first, so the cast of the tag loses nothing.
Key read_key_slow(Reader& in) {
  const std::uint64_t key = read_varint(in);
  if (key > 0xFFFFFFFFu) fail("invalid key value: " + std::to_string(key));
  const auto type = static_cast<unsigned>(key & 7);
  if (type > 5) fail("invalid wire type value: " + std::to_string(type));
  const auto tag = static_cast<std::uint32_t>(key >> 3);
  if (tag == 0) fail("invalid tag value: 0");
  return {tag, static_cast<WireType>(type)};
}

bool is_valid_utf8_slow(const std::uint8_t* s, std::size_t n) noexcept {
  std::size_t i = 0;
  while (i < n) {
    // ASCII runs eight bytes at a time.
    if (i + 8 <= n) {
      // memcpy reads the chunk at whatever alignment s + i has; a byte outside ASCII shows as a
      // set top bit in the mask.
      std::uint64_t chunk;
      std::memcpy(&chunk, s + i, 8);
      if ((chunk & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const std::uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so none of
    // them may start a character.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    // Must come before the reads below, which rely on all len bytes being there.
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
    }
    i += len;
  }
  return true;
}

// Counts from just after the key of a first occurrence, hence the start at 1. The Reader is a
// copy, so the caller's position stays put. Malformed input ends the count early without an error,
// which makes the result a hint for sizing and not a validation.
std::size_t count_repeated(Reader in, const std::uint8_t* end, std::uint32_t tag) noexcept {
  const auto varint = [&](std::uint64_t& value) {
    if (in.pos != in.end && *in.pos < 0x80) {  // most keys and lengths
      value = *in.pos++;
      return true;
    }
    value = 0;
    for (int i = 0; i < 10 && in.pos != in.end; ++i) {
      const std::uint8_t b = *in.pos++;
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if (b < 0x80) return true;
    }
    return false;
  };
  const auto pass = [&](std::uint64_t size) {
    if (size > in.remaining()) return false;
    in.pos += size;
    return true;
  };
  std::size_t count = 1;
  std::uint64_t key = 0, value = 0;
  if (!varint(value) || !pass(value)) return count;
  // In a long list each hop to the next key depends on the length read at
  // the previous one, and the keys lie far apart: asking for the bytes ahead
  // in order lets the hops find them in cache instead of waiting on memory
  // one after the other.
  constexpr std::ptrdiff_t kAhead = 4096;
  // Kept as integers because the 64-byte steps may go beyond the end of the buffer, where forming
  // a pointer would be undefined.
  const auto address = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
  std::uintptr_t fetched = address(in.pos);
  while (in.pos < end) {
    const std::uintptr_t limit = address(end - in.pos > kAhead ? in.pos + kAhead : end);
    if (fetched < address(in.pos)) fetched = address(in.pos);  // a long value was passed over
    for (; fetched < limit; fetched += 64) {
      __builtin_prefetch(reinterpret_cast<const void*>(fetched));
    }
    if (!varint(key)) break;
    if ((key >> 3) == tag) ++count;
    bool ok = false;
    switch (key & 7) {
      case 0: ok = varint(value); break;
      case 1: ok = pass(8); break;
      case 2: ok = varint(value) && pass(value); break;
      case 5: ok = pass(4); break;
      default: break;  // groups are rare: stop counting
    }
    if (!ok) break;
  }
  return count;
}

// `depth` is the number of levels still allowed, and each enclosing group uses one up: with depth
// 1 an empty group passes, but a field inside it fails.
void skip_unknown_field(WireType type, std::uint32_t tag, Reader& in, int depth) {
  if (depth == 0) fail("recursion limit reached");
  std::uint64_t length = 0;
  switch (type) {
    case WireType::Varint:
      read_varint(in);
      return;
    case WireType::SixtyFourBit:
      length = 8;
      break;
    case WireType::ThirtyTwoBit:
      length = 4;
      break;
    case WireType::LengthDelimited:
      length = read_varint(in);
      break;
    case WireType::StartGroup:
      // A group has no length, so its fields are skipped one by one until the end key, which must
      // carry the tag that opened it.
      for (;;) {
        const Key inner = read_key(in);
        if (inner.type == WireType::EndGroup) {
          if (inner.tag != tag) fail("unexpected end group tag");
          return;
        }
        skip_unknown_field(inner.type, inner.tag, in, depth - 1);
      }
    // The loop above consumes the end keys of open groups, so one that gets here has no group to
    // close.
    case WireType::EndGroup:
      fail("unexpected end group tag");
  }
  // Compared before the addition, so that a huge length cannot carry the position past the end.
  if (length > in.remaining()) fail("buffer underflow");
  in.pos += length;
}

}  // namespace tzr::proto
