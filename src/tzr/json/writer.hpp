#pragma once
// Compact JSON output: no whitespace between tokens, strings escaped only where
// JSON requires (quote, backslash, U+0000-U+001F: \b \t \n \f \r, the others as
// \u00xx with lower-case hex), everything else written as it is, in UTF-8.
//
// Floats are written as the shortest text that reads back to the same value,
// laid out as follows (d = the shortest digits, kk = decimal exponent + 1):
//   64-bit: plain notation for 1e-5 <= |v| < 1e16, exponent notation otherwise;
//   32-bit: plain notation for 1e-6 <= |v| < 1e13, exponent notation otherwise;
//   whole values get ".0" (5.0), zero is 0.0 / -0.0, exponents are written
//   "1e16", "1.5e-7" (no plus sign, no leading zeros), non-finite is null.
//
// The writer appends to one growing buffer and cannot fail.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tzr::json {

// Appends the shortest round-trip text of `v` in the layout above ("NaN",
// "inf" and "-inf" for non-finite values, as error messages show them).
void append_f64_text(std::string& out, double v);
void append_f32_text(std::string& out, float v);

class Writer {
 public:
  Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  ~Writer() { std::free(buf_); }

  void null() { put("null"); }
  void boolean(bool b) { put(b ? std::string_view("true") : std::string_view("false")); }
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);  // null when not finite
  void f32(float v);   // null when not finite
  void string(std::string_view s);
  void raw(char c) { put(c); }
  void raw(std::string_view s) { put(s); }

  // Objects and arrays: call begin, then key()/element() before each
  // member or element (they place the commas), then end.
  void begin_object() {
    put('{');
    first_ = true;
  }
  void key(std::string_view k) {
    if (!first_) put(',');
    first_ = false;
    string(k);
    put(':');
  }
  // Room for `n` more bytes at once, for a caller that knows about how long
  // its text will be: the buffer then does not grow (and move) on the way.
  void reserve(std::size_t n) {
    if (capacity_ - len_ < n) grow(n);
  }

  // Names fixed by the schemas (record keys, variant and enumerator names)
  // are plain text that never needs escaping: copied in one step. Inlined
  // where a record writes its members, the name's length is known there and
  // the copy is a few moves instead of a library call.
  [[gnu::always_inline]] void name(std::string_view s) {
    char* p = room(s.size() + 2);
    p[0] = '"';
    std::memcpy(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    len_ += s.size() + 2;
  }
  [[gnu::always_inline]] void name_key(std::string_view k) {
    const std::size_t lead = first_ ? 0 : 1;
    first_ = false;
    char* p = room(lead + k.size() + 3);
    p[0] = ',';
    p[lead] = '"';
    std::memcpy(p + lead + 1, k.data(), k.size());
    p[lead + k.size() + 1] = '"';
    p[lead + k.size() + 2] = ':';
    len_ += lead + k.size() + 3;
  }
  void end_object() {
    put('}');
    first_ = false;
  }
  void begin_array() {
    put('[');
    first_ = true;
  }
  void element() {
    if (!first_) put(',');
    first_ = false;
  }
  void end_array() {
    put(']');
    first_ = false;
  }

  // The text written so far.
  std::string_view str() const { return {buf_, len_}; }
  std::string take() { return std::string(str()); }
  std::vector<std::uint8_t> take_bytes() {
    std::vector<std::uint8_t> out;
    out.reserve(len_);
    const auto* first = reinterpret_cast<const std::uint8_t*>(buf_);
    out.insert(out.end(), first, first + len_);
    return out;
  }

 private:
  // A raw buffer with room ahead of the text: small pieces are stored without
  // a container's bookkeeping, and growing it neither clears nor (for large
  // sizes) copies memory, so only the bytes written are ever touched.
  char* room(std::size_t n) {
    if (capacity_ - len_ < n) grow(n);
    return buf_ + len_;
  }
  void grow(std::size_t n);
  void put(char c) {
    *room(1) = c;
    ++len_;
  }
  void put(std::string_view s) {
    if (s.empty()) return;
    std::memcpy(room(s.size()), s.data(), s.size());
    len_ += s.size();
  }

  char* buf_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t len_ = 0;
  bool first_ = true;
};

}  // namespace tzr::json
