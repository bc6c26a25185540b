// The format and range rules applied to one cell's text.
#pragma once

#include "common.hpp"
#include "config.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tzr::validator {

// Whether the bytes are UTF-8 text: no stray continuation byte, no sequence
// cut short, no overlong form, no surrogate, nothing above U+10FFFF.
bool is_utf8_text(const char* s, size_t n);

// Whether every byte is from 0x01 to 0x7F: ASCII without NUL. Called on
// every record: the tail is read by one more load that overlaps the bytes
// before it, not byte by byte.
inline bool is_text_ascii(const char* s, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
#if defined(__SSE2__)
  if (n >= 16) {
    auto load = [s](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at)); };
    const __m128i zero = _mm_setzero_si128();
    // A byte is below 0x01 or from 0x80 on when, as a signed byte, it is not
    // greater than 0.
    auto outside = [zero](__m128i bytes) { return _mm_cmpgt_epi8(bytes, zero); };
    __m128i all = outside(load(n - 16));
    size_t i = 0;
    for (; i + 32 <= n; i += 32) all = _mm_and_si128(all, _mm_and_si128(outside(load(i)), outside(load(i + 16))));
    for (; i + 16 <= n; i += 16) all = _mm_and_si128(all, outside(load(i)));
    return _mm_movemask_epi8(all) == 0xFFFF;
  }
#endif
  uint64_t high = 0, nul = 0;
  auto take = [&](uint64_t word) {
    high |= word;
    nul |= (word - kOnes) & ~word;  // the high bit of a zero byte (or of one above a borrow)
  };
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, s + i, 8);
    take(word);
  }
  if (n >= 8) {
    uint64_t word;
    memcpy(&word, s + n - 8, 8);
    take(word);
  } else {
    for (; i < n; ++i) {
      if (s[i] == 0 || static_cast<unsigned char>(s[i]) >= 0x80) return false;
    }
  }
  return ((high | nul) & kHighs) == 0;
}

enum class EmailResult : uint8_t { Valid, Invalid, Uppercase };

// An address is a user part and a domain split at the last "@". The user part
// is 1 to 64 characters of letters, digits and !#$%&'*+/=?^_`{|}~.- ; the
// domain (at most 255 bytes) is either dot-separated labels of letters,
// digits and inner hyphens, at most 63 characters each (a label with
// non-ASCII letters counts in its punycode form), or an address literal in
// brackets ([192.0.2.1] or [IPv6:2001:db8::1]). A valid address holding one of
// the capital letters A to Z is reported as such.
EmailResult check_email(const char* s, size_t n);

// Exactly 64 characters of 0-9 and a-f.
bool check_hash_sha256_hex(const char* s, size_t n);

// YYYY-MM-DD with ASCII digits, forming a real date of the proleptic
// Gregorian calendar.
bool check_date(const char* s, size_t n);

enum class RangeResult : uint8_t { InRange, NotANumber, OutOfRange };

// Reads the text as a number and compares it with each bound that is set.
RangeResult check_numeric_range(const char* s, size_t n, const NumericRange& range);
// The comparison alone, for a number read already.
RangeResult compare_with_range(double value, const NumericRange& range);

}  // namespace tzr::validator
