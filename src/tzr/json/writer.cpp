/*
 * Formats numbers and strings as JSON text at the end of one growing buffer. Floats share a
 * template that takes the shortest digits from the standard library and places the decimal point
 * itself. Strings are scanned for bytes to escape: those with none are copied whole, the others in
 * runs between escapes. Growing may move the buffer, so a view of the text taken earlier must not
 * be used after further writes.
 */
#include "tzr/json/writer.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

namespace tzr::json {
namespace {

// The shortest digits of a finite non-zero value, from the standard library's
// shortest scientific form ("d.ddde+XX"), laid out with the given thresholds.
template <class F>
void append_shortest(std::string& out, F v, int max_plain_exponent, int min_plain_exponent) {
  // Non-finite values leave early because their text has no exponent for the parsing below to
  // find.
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  // Tests the sign bit rather than v < 0 so that negative zero keeps its sign.
  if (std::signbit(v)) out += '-';
  if (v == 0) {
    out += "0.0";
    return;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const auto e_pos = sci.find('e');
  char digits[32];
  int length = 0;
  for (std::size_t i = 0; i < e_pos; ++i) {
    if (sci[i] != '.') digits[length++] = sci[i];
  }
  int exp10 = 0;
  // from_chars rejects a leading plus sign, so it is stepped over; a minus sign is parsed as part
  // of the number.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  const int kk = exp10 + 1;  // 10^(kk-1) <= v < 10^kk
  // Zeros to add after the digits when not negative. 1500 has digits 15 and kk 4, so k is 2 and
  // the text is 1500.0.
  const int k = kk - length;
  if (0 <= k && kk <= max_plain_exponent) {
    out.append(digits, static_cast<std::size_t>(length));
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= max_plain_exponent) {
    // The point falls inside the digits: 12.5 has digits 125 and kk 2.
    out.append(digits, static_cast<std::size_t>(kk));
    out += '.';
    out.append(digits + kk, static_cast<std::size_t>(length - kk));
  } else if (min_plain_exponent < kk && kk <= 0) {
    // 0.00123 has digits 123 and kk -2, so two zeros follow the point. The lower limit itself is
    // excluded.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, static_cast<std::size_t>(length));
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(length - 1));
    }
    out += 'e';
    char ebuf[8];
    auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, kk - 1);
    out.append(ebuf, er.ptr);
  }
}

// Bytes that need escaping: 0 = none, otherwise the letter of the short
// escape, or 'u' for \u00xx.
constexpr auto kEscape = [] {
  struct Table {
    char v[256];
  } t{};
  // The whole control range is filled first, then the short escapes overwrite their entries. Bytes
  // from 0x80 up stay 0, which lets UTF-8 through unchanged.
  for (int i = 0; i < 0x20; ++i) t.v[i] = 'u';
  t.v[static_cast<unsigned char>('\b')] = 'b';
  t.v[static_cast<unsigned char>('\t')] = 't';
  t.v[static_cast<unsigned char>('\n')] = 'n';
  t.v[static_cast<unsigned char>('\f')] = 'f';
  t.v[static_cast<unsigned char>('\r')] = 'r';
  t.v[static_cast<unsigned char>('"')] = '"';
  t.v[static_cast<unsigned char>('\\')] = '\\';
  return t;
}();

// The index of the first byte of `s` that needs escaping, or s.size().
std::size_t first_escape(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::size_t i = 0;
  // Eight bytes at a time; the lowest flagged byte of a word is exact.
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // XOR turns a matching byte into zero, and the subtraction below then sets that byte's high
    // bit. A borrow can start only at a real hit, so false flags appear only above one.
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t hits =
        (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) | ((w - kOnes * 0x20) & ~w)) &
        kHigh;
    // Counting from the low end relies on little-endian loading. A lowest flag at bit 23 gives
    // byte 2.
    if (hits != 0) return i + (static_cast<std::size_t>(std::countr_zero(hits)) >> 3);
  }
  while (i < s.size() && kEscape.v[static_cast<unsigned char>(s[i])] == 0) ++i;
  return i;
}

}  // namespace

// The limits apply to kk, not the exponent: 9e15 has kk 16 and stays plain, while 1e16 has kk 17.
void append_f64_text(std::string& out, double v) { append_shortest(out, v, 16, -5); }
void append_f32_text(std::string& out, float v) { append_shortest(out, v, 13, -6); }

void Writer::grow(std::size_t n) {
  // `n` is the free space needed beyond the text, not a total. With 4000 of 4096 bytes used, a
  // request for 5000 gives 9000, since doubling would leave only 4192 free.
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
  // A reservation past the doubled size takes what was asked, no more.
  if (capacity - len_ < n) capacity = len_ + n;
  void* grown = std::realloc(buf_, capacity);
  // On failure the old block is still held by `buf_`, so the text survives and the destructor
  // frees it.
  if (grown == nullptr) throw std::bad_alloc();
  buf_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void Writer::u64(std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void Writer::i64(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

void Writer::f64(double v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  std::string text;
  append_f64_text(text, v);
  put(text);
}

void Writer::f32(float v) {
  if (!std::isfinite(v)) {
    null();
    return;
  }
  std::string text;
  append_f32_text(text, v);
  put(text);
}

void Writer::string(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::size_t n = s.size();
  // `start` stays 0 while the loop begins at the first escape, so the text before it is written in
  // one piece.
  std::size_t i = first_escape(s);
  if (i == n) {
    name(s);
    return;
  }
  put('"');
  std::size_t start = 0;
  for (; i < n; ++i) {
    const char esc = kEscape.v[static_cast<unsigned char>(s[i])];
    if (esc == 0) continue;
    put(s.substr(start, i - start));
    start = i + 1;
    if (esc == 'u') {
      const auto c = static_cast<unsigned char>(s[i]);
      const char text[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      put(std::string_view(text, sizeof text));
    } else {
      const char text[] = {'\\', esc};
      put(std::string_view(text, sizeof text));
    }
  }
  // Writes what follows the last escape; this may be empty, which put() ignores.
  put(s.substr(start));
  put('"');
}

}  // namespace tzr::json
