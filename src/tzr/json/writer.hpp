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
#include <cstring>
#include <string>
#include <string_view>

namespace tzr::json {

// Appends the shortest round-trip text of `v` in the layout above ("NaN",
// "inf" and "-inf" for non-finite values, as error messages show them).
void append_f64_text(std::string& out, double v);
void append_f32_text(std::string& out, float v);

class Writer {
 public:
  Writer() = default;

  void null() { out_ += "null"; }
  void boolean(bool b) { out_ += b ? "true" : "false"; }
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);  // null when not finite
  void f32(float v);   // null when not finite
  void string(std::string_view s);
  void raw(char c) { out_ += c; }
  void raw(std::string_view s) { out_ += s; }

  // Objects and arrays: call begin, then key()/element() before each
  // member or element (they place the commas), then end.
  void begin_object() { out_ += '{'; first_ = true; }
  void key(std::string_view k) {
    if (!first_) out_ += ',';
    first_ = false;
    string(k);
    out_ += ':';
  }
  // Names fixed by the schemas (record keys, variant and enumerator names)
  // are plain text that never needs escaping: copied in one step.
  void name(std::string_view s) {
    const std::size_t old = out_.size();
    out_.append(s.size() + 2, '"');
    std::memcpy(out_.data() + old + 1, s.data(), s.size());
  }
  void name_key(std::string_view k) {
    const std::size_t lead = first_ ? 0 : 1;
    first_ = false;
    const std::size_t old = out_.size();
    out_.append(lead + k.size() + 3, '"');
    char* p = out_.data() + old;
    if (lead != 0) p[0] = ',';
    std::memcpy(p + lead + 1, k.data(), k.size());
    p[lead + k.size() + 2] = ':';
  }
  void end_object() { out_ += '}'; first_ = false; }
  void begin_array() { out_ += '['; first_ = true; }
  void element() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  void end_array() { out_ += ']'; first_ = false; }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t n) { out_.reserve(n); }

 private:
  std::string out_;
  bool first_ = true;
};

}  // namespace tzr::json
