#pragma once
// Wire-level pieces of the protocol-buffer codec: byte strings, wire types,
// varints, keys, the decode error and the input cursor the decoders share.
//
// Decoding failures are thrown as `DecodeError`; the named framed decoders of
// the message headers document this. Writing never fails.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/core/error.hpp"

namespace tzr::proto {

// Raw bytes of a `bytes` field and the result of every encoder.
using Bytes = std::vector<std::uint8_t>;

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// The name that error texts print for a wire type ("LengthDelimited", ...).
const char* wire_type_name(WireType type) noexcept;

// A failed decode: what went wrong, and the (message, field) pairs through
// which the failure travelled, innermost first.
struct DecodeError {
  std::string description;
  std::vector<std::pair<std::string_view, std::string_view>> stack;

  explicit DecodeError(std::string text) : description(std::move(text)) {}

  // Adds the pair of the field that the failure is leaving.
  void push(std::string_view message, std::string_view field) { stack.emplace_back(message, field); }

  // "failed to decode Protobuf message: Msg.field: ...: description"
  std::string display() const;
  // DecodeError { description: "...", stack: [("Msg", "field"), ...] }
  std::string debug() const;
  CompileError to_compile_error() const { return CompileError(display()); }
};

// ---------------------------------------------------------------------------
// Writing. The caller has sized the buffer exactly; these only advance.

constexpr std::size_t varint_size(std::uint64_t value) noexcept {
  std::size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

constexpr std::size_t key_size(std::uint32_t tag) noexcept {
  return varint_size(static_cast<std::uint64_t>(tag) << 3);
}

struct Writer {
  std::uint8_t* pos;

  void byte(std::uint8_t b) noexcept { *pos++ = b; }
  void varint(std::uint64_t value) noexcept {
    while (value >= 0x80) {
      *pos++ = static_cast<std::uint8_t>(value | 0x80);
      value >>= 7;
    }
    *pos++ = static_cast<std::uint8_t>(value);
  }
  void key(std::uint32_t tag, WireType type) noexcept {
    varint((static_cast<std::uint64_t>(tag) << 3) | static_cast<std::uint64_t>(type));
  }
  void raw(const void* data, std::size_t size) noexcept {
    if (size != 0) std::memcpy(pos, data, size);
    pos += size;
  }
  void fixed32(std::uint32_t value) noexcept {
    for (int i = 0; i < 4; ++i) *pos++ = static_cast<std::uint8_t>(value >> (8 * i));
  }
};

// Pieces of hand-written encodings whose tags are all below 16 (a one-byte
// key): the size of a length-delimited field holding n bytes, and of one
// left out when empty (proto3 strings and bytes).
constexpr std::size_t small_field_size(std::size_t n) noexcept { return 1 + varint_size(n) + n; }
constexpr std::size_t optional_small_field_size(std::size_t n) noexcept {
  return n == 0 ? 0 : small_field_size(n);
}
// A text or bytes field; the optional form writes nothing for an empty value.
inline void write_text_field(Writer& w, std::uint32_t tag, std::string_view value) noexcept {
  w.key(tag, WireType::LengthDelimited);
  w.varint(value.size());
  w.raw(value.data(), value.size());
}
inline void write_optional_text_field(Writer& w, std::uint32_t tag,
                                      std::string_view value) noexcept {
  if (!value.empty()) write_text_field(w, tag, value);
}

// ---------------------------------------------------------------------------
// Reading. A cursor over the caller's whole input: a field may read up to the
// end of the input, and the enclosing message checks its own end afterwards.

struct Reader {
  const std::uint8_t* pos;
  const std::uint8_t* end;

  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end - pos); }
};

[[noreturn]] void fail(std::string description);
// The same for a fixed text: keeps the building of the text out of the
// decoders' hot paths.
[[noreturn]] void fail(const char* description);

std::uint64_t read_varint_slow(Reader& in);

[[gnu::always_inline]] inline std::uint64_t read_varint(Reader& in) {
  // Most varints (keys, small numbers, short lengths) are one byte, and most
  // of the others (lengths up to 16383) two.
  const std::uint8_t* p = in.pos;
  if (p != in.end && p[0] < 0x80) {
    in.pos = p + 1;
    return p[0];
  }
  if (in.end - p >= 2 && p[1] < 0x80) {
    in.pos = p + 2;
    return (p[0] & 0x7Fu) | (static_cast<std::uint64_t>(p[1]) << 7);
  }
  return read_varint_slow(in);
}

struct Key {
  std::uint32_t tag;
  WireType type;
};

Key read_key_slow(Reader& in);

// Reads a key; the wire type is judged before the tag.
[[gnu::always_inline]] inline Key read_key(Reader& in) {
  if (in.pos != in.end) {
    const std::uint8_t b = *in.pos;
    // A one-byte key with a tag and a wire type of 0 to 5.
    if (b < 0x80 && (b >> 3) != 0 && (b & 7) <= 5) {
      ++in.pos;
      return {static_cast<std::uint32_t>(b >> 3), static_cast<WireType>(b & 7)};
    }
  }
  return read_key_slow(in);
}

// Reads the length of a length-delimited value and checks it against the input.
[[gnu::always_inline]] inline std::size_t read_length(Reader& in) {
  const std::uint64_t length = read_varint(in);
  if (length > in.remaining()) fail("buffer underflow");
  return static_cast<std::size_t>(length);
}

bool is_valid_utf8_slow(const std::uint8_t* data, std::size_t size) noexcept;

// Whether the bytes are UTF-8. Most strings are short and ASCII: their bytes
// are OR-ed together in a few word loads (overlapping at the end) and only a
// string with a byte above 0x7F goes through the full check.
inline bool is_valid_utf8(const std::uint8_t* data, std::size_t size) noexcept {
  const auto load = [data]<class Word>(Word, std::size_t at) {
    Word w;
    std::memcpy(&w, data + at, sizeof(Word));
    return static_cast<std::uint64_t>(w);
  };
  std::uint64_t bits = 0;
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 <= size; i += 8) bits |= load(std::uint64_t{}, i);
    bits |= load(std::uint64_t{}, size - 8);
  } else if (size >= 4) {
    bits = load(std::uint32_t{}, 0) | load(std::uint32_t{}, size - 4);
  } else if (size >= 2) {
    bits = load(std::uint16_t{}, 0) | load(std::uint16_t{}, size - 2);
  } else if (size == 1) {
    bits = data[0];
  }
  if ((bits & 0x8080808080808080ull) == 0) return true;
  return is_valid_utf8_slow(data, size);
}

[[noreturn]] void fail_wire_type(WireType actual, WireType expected);

// Throws "invalid wire type: X (expected Y)" when `actual` is not `expected`.
[[gnu::always_inline]] inline void check_wire_type(WireType actual, WireType expected) {
  if (actual != expected) [[unlikely]] fail_wire_type(actual, expected);
}

// Passes over a field the message does not define (groups included).
void skip_unknown_field(WireType type, std::uint32_t tag, Reader& in, int depth);

// The number of occurrences of a repeated length-delimited field from the
// one whose key was just read (its value starts at `in.pos`) to `end`: that
// one and each later key with `tag`. Never fails: a malformed field stops the
// count, and the decoder reports it when it gets there. Used to size a list
// once, before its first element is read.
std::size_t count_repeated(Reader in, const std::uint8_t* end, std::uint32_t tag) noexcept;

// Depth given to the fields of the outermost message: it and 99 nested levels
// below it may hold message fields, so messages nest at most 100 deep.
inline constexpr int kOutermostDepth = 99;

}  // namespace tzr::proto
