#include "checks.hpp"

#include "numbers.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tzr::validator {

namespace {

constexpr bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
constexpr bool is_alnum(unsigned char c) {
  return is_digit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 26u;
}
constexpr bool is_lower_hex(unsigned char c) { return is_digit(c) || static_cast<unsigned>(c - 'a') < 6u; }
constexpr bool is_upper(unsigned char c) { return static_cast<unsigned>(c - 'A') < 26u; }

// Character classes, looked up without branching on the data.
enum : uint8_t { kUserChar = 1, kLabelChar = 2, kLowerHex = 4, kUpper = 8, kDot = 16, kDomainChar = 32 };

struct CharClasses {
  uint8_t of[256] = {};
  // The classes in the low byte and their complement in the high one: OR-ing
  // these over a text tells both which classes some byte has and which
  // classes every byte has.
  uint16_t both[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      unsigned char u = static_cast<unsigned char>(c);
      if (is_alnum(u)) of[c] |= kUserChar | kLabelChar | kDomainChar;
      if (is_lower_hex(u)) of[c] |= kLowerHex;
      if (is_upper(u)) of[c] |= kUpper;
    }
    of[static_cast<unsigned char>('.')] |= kDot | kDomainChar;
    of[static_cast<unsigned char>('-')] |= kLabelChar | kDomainChar;
    const char* extra = ".!#$%&'*+/=?^_`{|}~-";
    for (const char* p = extra; *p; ++p) of[static_cast<unsigned char>(*p)] |= kUserChar;
    for (int c = 0; c < 256; ++c) both[c] = static_cast<uint16_t>(of[c] | (~of[c] & 0xFF) << 8);
  }
};
constexpr CharClasses kClasses;

// OR of kClasses.both over a text.
inline unsigned classes_of(const unsigned char* s, size_t n) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    a |= kClasses.both[s[k]];
    b |= kClasses.both[s[k + 1]];
    c |= kClasses.both[s[k + 2]];
    d |= kClasses.both[s[k + 3]];
  }
  for (; k < n; ++k) a |= kClasses.both[s[k]];
  return a | b | c | d;
}
inline bool all_have(unsigned seen, uint8_t cls) { return ((seen >> 8) & cls) == 0; }

// True when every byte of s[0, n) has the class.
inline bool all_of_class(const unsigned char* s, size_t n, uint8_t cls) {
  uint8_t all = cls;
  for (size_t k = 0; k < n; ++k) all &= kClasses.of[s[k]];
  return all != 0;
}

// Decodes one UTF-8 sequence at s[*i]; returns false for malformed input.
bool next_code_point(const unsigned char* s, size_t n, size_t* i, uint32_t* cp) {
  unsigned char b = s[*i];
  int extra;
  uint32_t value, minimum;
  if (b < 0x80) {
    *cp = b;
    ++*i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1, value = b & 0x1F, minimum = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, value = b & 0x0F, minimum = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, value = b & 0x07, minimum = 0x10000;
  } else {
    return false;
  }
  if (n - *i <= static_cast<size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char c = s[*i + k];
    if ((c & 0xC0) != 0x80) return false;
    value = (value << 6) | (c & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  *cp = value;
  *i += static_cast<size_t>(extra) + 1;
  return true;
}

// Code points that cannot stand in a host name: controls and spaces.
bool is_unfit_code_point(uint32_t cp) {
  return (cp >= 0x80 && cp <= 0xA0) || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// Length of the punycode encoding of a label's code points (the bootstring
// parameters of IDNA), without the "xn--" prefix.
size_t punycode_length(const uint32_t* cps, size_t count) {
  constexpr uint64_t base = 36, tmin = 1, tmax = 26, skew = 38, damp = 700;
  size_t basic = 0;
  for (size_t k = 0; k < count; ++k) basic += cps[k] < 0x80;
  size_t length = basic + (basic > 0 ? 1 : 0);
  uint64_t n = 0x80, delta = 0, bias = 72;
  size_t handled = basic;
  while (handled < count) {
    uint64_t m = UINT64_MAX;
    for (size_t k = 0; k < count; ++k) {
      if (cps[k] >= n && cps[k] < m) m = cps[k];
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (size_t k = 0; k < count; ++k) {
      if (cps[k] < n) ++delta;
      if (cps[k] != n) continue;
      // The variable-length digits of delta.
      uint64_t q = delta;
      for (uint64_t t_k = base;; t_k += base) {
        uint64_t t = t_k <= bias ? tmin : (t_k >= bias + tmax ? tmax : t_k - bias);
        if (q < t) break;
        ++length;
        q = (q - t) / (base - t);
      }
      ++length;
      // Adapt the bias.
      uint64_t d = handled == basic ? delta / damp : delta / 2;
      d += d / (handled + 1);
      uint64_t shift = 0;
      while (d > ((base - tmin) * tmax) / 2) {
        d /= base - tmin;
        shift += base;
      }
      bias = shift + (base - tmin + 1) * d / (d + skew);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return length;
}

bool check_ascii_label(const unsigned char* s, size_t n) {
  if (n == 0 || n > 63 || s[0] == '-' || s[n - 1] == '-') return false;
  return all_of_class(s, n, kLabelChar);
}

bool check_label(const unsigned char* s, size_t n) {
  bool ascii = true;
  for (size_t k = 0; k < n && ascii; ++k) ascii = s[k] < 0x80;
  if (ascii) return check_ascii_label(s, n);
  if (s[0] == '-' || s[n - 1] == '-') return false;
  // At most 255 bytes, so at most 255 code points.
  uint32_t cps[256];
  size_t count = 0;
  for (size_t i = 0; i < n;) {
    uint32_t cp;
    if (!next_code_point(s, n, &i, &cp)) return false;
    if (cp < 0x80 ? !(is_alnum(static_cast<unsigned char>(cp)) || cp == '-') : is_unfit_code_point(cp)) return false;
    cps[count++] = cp;
  }
  return 4 + punycode_length(cps, count) <= 63;
}

bool check_ipv4(const unsigned char* s, size_t n) {
  size_t i = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (i == n || s[i] != '.') return false;
      ++i;
    }
    size_t start = i;
    unsigned value = 0;
    while (i < n && is_digit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
    if (i == start || value > 255 || (i - start > 1 && s[start] == '0')) return false;
  }
  return i == n;
}

bool is_hex(unsigned char c) { return is_digit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 6u; }

bool check_ipv6(const unsigned char* s, size_t n) {
  // Groups of 1-4 hex digits separated by ":", at most one "::", and an
  // optional dotted IPv4 tail worth two groups.
  int groups = 0;
  bool compressed = false;
  size_t i = 0;
  if (n >= 2 && s[0] == ':' && s[1] == ':') {
    compressed = true;
    i = 2;
  } else if (n >= 1 && s[0] == ':') {
    return false;
  }
  while (i < n) {
    size_t start = i;
    while (i < n && is_hex(s[i]) && i - start < 5) ++i;
    if (i < n && s[i] == '.') {
      if (!check_ipv4(s + start, n - start)) return false;
      groups += 2;
      i = n;
      break;
    }
    size_t digits = i - start;
    if (digits == 0 || digits > 4) return false;
    ++groups;
    if (i == n) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < n && s[i] == ':') {
      if (compressed) return false;
      compressed = true;
      ++i;
    } else if (i == n) {
      return false;
    }
  }
  return compressed ? groups <= 7 : groups == 8;
}

bool check_domain(const unsigned char* s, size_t n) {
  if (n == 0 || n > 255) return false;
  if (s[0] == '[') {
    if (s[n - 1] != ']') return false;
    const unsigned char* inner = s + 1;
    size_t m = n - 2;
    // The "IPv6:" tag, like every literal of the address grammar, is
    // case-insensitive.
    if (m > 5 && (inner[0] | 0x20) == 'i' && (inner[1] | 0x20) == 'p' && (inner[2] | 0x20) == 'v' &&
        inner[3] == '6' && inner[4] == ':') {
      return check_ipv6(inner + 5, m - 5);
    }
    return check_ipv4(inner, m);
  }
  size_t start = 0;
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || s[i] == '.') {
      if (!check_label(s + start, i - start)) return false;
      start = i + 1;
    }
  }
  return true;
}

// The common case, decided quickly: labels of ASCII letters, digits and inner
// hyphens, 1 to 63 long, separated by dots. `seen` is classes_of(s, n).
// False means "not of this form", not "invalid".
bool plain_domain(const unsigned char* s, size_t n, unsigned seen) {
  if (n == 0 || n > 255 || !all_have(seen, kDomainChar)) return false;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < n && s[end] != '.') ++end;
    if (end == start || end - start > 63 || s[start] == '-' || s[end - 1] == '-') return false;
    if (end == n) return true;
    start = end + 1;
    if (start == n) return false;  // an empty last label
  }
}

const uint8_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

#if defined(__SSE2__)

namespace {

// Bytes of x in [lo, hi], as 0xFF lanes (unsigned: x - lo <= hi - lo).
inline __m128i in_range(__m128i x, char lo, char hi) {
  __m128i shifted = _mm_sub_epi8(x, _mm_set1_epi8(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(shifted, _mm_set1_epi8(static_cast<char>(hi - lo))), shifted);
}

inline uint64_t bits(__m128i lanes, int k) {
  return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes))) << (16 * k);
}

// check_email for values of at most 64 bytes, 16 bytes at a time: the same
// verdicts, from bit masks of the byte classes.
EmailResult check_short_email(const unsigned char* s, size_t n) {
  alignas(16) unsigned char text[64] = {};
  // Copied in words (the last one overlapping), not with a call: the bytes
  // past n stay zero.
  if (n >= 8) {
    for (size_t k = 0; k + 8 <= n; k += 8) memcpy(text + k, s + k, 8);
    memcpy(text + n - 8, s + n - 8, 8);
  } else {
    for (size_t k = 0; k < n; ++k) text[k] = s[k];
  }
  // `simple`: letters, digits, dots and hyphens, which both parts allow.
  uint64_t at_signs = 0, dots = 0, hyphens = 0, upper = 0, simple = 0;
  const __m128i case_bit = _mm_set1_epi8(0x20);
  for (int k = 0; 16 * k < static_cast<int>(n); ++k) {
    __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
    __m128i dot = _mm_cmpeq_epi8(x, _mm_set1_epi8('.'));
    __m128i hyphen = _mm_cmpeq_epi8(x, _mm_set1_epi8('-'));
    __m128i letter = in_range(_mm_or_si128(x, case_bit), 'a', 'z');
    __m128i digit = in_range(x, '0', '9');
    at_signs |= bits(_mm_cmpeq_epi8(x, _mm_set1_epi8('@')), k);
    dots |= bits(dot, k);
    hyphens |= bits(hyphen, k);
    upper |= bits(in_range(x, 'A', 'Z'), k);
    simple |= bits(_mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(dot, hyphen)), k);
  }
  uint64_t all = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  at_signs &= all;
  if (at_signs == 0) return EmailResult::Invalid;
  size_t at = static_cast<size_t>(__builtin_ctzll(at_signs));
  uint64_t user_part = (uint64_t{1} << at) - 1;  // at < 64
  if (at == 0) return EmailResult::Invalid;
  // The user part's other bytes, if any, one by one.
  for (uint64_t other = ~simple & user_part; other != 0; other &= other - 1) {
    if ((kClasses.of[s[__builtin_ctzll(other)]] & kUserChar) == 0) return EmailResult::Invalid;
  }

  // The domain: plain when it is letters, digits, hyphens and dots, begins
  // and ends with neither, and no dot stands next to a dot or hyphen (at
  // most 62 bytes, so no label is too long).
  size_t m = n - at - 1;
  bool plain = false;
  if (m > 0) {  // then at + 1 < n <= 64
    uint64_t domain_part = all & ~user_part & ~(uint64_t{1} << at);
    uint64_t domain_dots = dots & domain_part;
    uint64_t marks = domain_dots | (hyphens & domain_part);
    uint64_t ends = uint64_t{1} << (at + 1) | uint64_t{1} << (n - 1);
    plain = (~simple & domain_part) == 0 && (marks & ends) == 0 && (domain_dots & (marks >> 1)) == 0 &&
            (hyphens & domain_part & (domain_dots >> 1)) == 0;
  }
  if (!plain && !check_domain(s + at + 1, m)) return EmailResult::Invalid;
  return (upper & all) ? EmailResult::Uppercase : EmailResult::Valid;
}

}  // namespace

#endif

namespace {

// check_email without the short form: kept out of line, so that the call for
// a short value sets up no frame for it.
[[gnu::noinline]] EmailResult check_long_email(const unsigned char* s, size_t n) {
  // The user part ends at the last "@". The user part may hold no "@", so a
  // value with two of them is invalid whichever one ends it: reading up to
  // the first one and refusing an "@" in the domain gives the same verdict.
  size_t at = 0;
  while (at < n && s[at] != '@') ++at;
  if (at == n || at == 0 || at > 64) return EmailResult::Invalid;
  unsigned user = classes_of(s, at);
  if (!all_have(user, kUserChar)) return EmailResult::Invalid;

  const unsigned char* domain = s + at + 1;
  size_t m = n - at - 1;
  unsigned seen = classes_of(domain, m);
  if (!plain_domain(domain, m, seen) && !check_domain(domain, m)) return EmailResult::Invalid;
  return ((user | seen) & kUpper) ? EmailResult::Uppercase : EmailResult::Valid;
}

}  // namespace

EmailResult check_email(const char* text, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
#if defined(__SSE2__)
  if (n <= 64) return check_short_email(s, n);
#endif
  return check_long_email(s, n);
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// For words whose bytes are all below 0x80: the high bit of each lane whose
// byte is at least `c` (the sum stays within the lane).
constexpr uint64_t lanes_at_least(uint64_t word, unsigned c) { return (word + kOnes * (0x80 - c)) & kHighs; }

inline uint64_t load_word(const char* s) {
  uint64_t word;
  memcpy(&word, s, 8);
  return word;
}

// The high bit of each lane that does not hold a byte of 0-9 or a-f (for
// builds without SSE2).
[[maybe_unused]] inline uint64_t lanes_not_lower_hex(uint64_t word) {
  uint64_t ascii = word & ~kHighs;
  uint64_t digit = lanes_at_least(ascii, '0') & ~lanes_at_least(ascii, '9' + 1);
  uint64_t letter = lanes_at_least(ascii, 'a') & ~lanes_at_least(ascii, 'f' + 1);
  return ((digit | letter) ^ kHighs) | (word & kHighs);
}

}  // namespace

bool check_hash_sha256_hex(const char* text, size_t n) {
  if (n != 64) return false;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), a = _mm_set1_epi8('a'), five = _mm_set1_epi8(5);
  __m128i ok = _mm_set1_epi8(-1);
  for (int k = 0; k < 64; k += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
    // Unsigned x <= limit exactly when min(x, limit) == x.
    __m128i digit = _mm_sub_epi8(bytes, zero);
    __m128i letter = _mm_sub_epi8(bytes, a);
    __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter);
    ok = _mm_and_si128(ok, _mm_or_si128(is_digit, is_letter));
  }
  return _mm_movemask_epi8(ok) == 0xFFFF;
#else
  uint64_t bad = 0;
  for (int k = 0; k < 64; k += 8) bad |= lanes_not_lower_hex(load_word(text + k));
  return bad == 0;
#endif
}

bool check_date(const char* text, size_t n) {
  if (n != 10) return false;
  // YYYY-MM-DD as eight bytes and two. A byte is a digit when its high
  // nibble is 3 and stays 3 after adding 6 (no lane carries then).
  uint64_t head = load_word(text);
  uint16_t tail;
  memcpy(&tail, text + 8, 2);
  constexpr uint64_t kNibbles = 0x00F0F000F0F0F0F0ull;  // the digit lanes 0-3, 5 and 6
  constexpr uint64_t kThrees = 0x0030300030303030ull;
  constexpr uint64_t kSixes = 0x0006060006060606ull;
  bool digits = (head & kNibbles) == kThrees && ((head + kSixes) & kNibbles) == kThrees &&
                (tail & 0xF0F0) == 0x3030 && ((tail + 0x0606) & 0xF0F0) == 0x3030;
  if (!digits || text[4] != '-' || text[7] != '-') return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  auto digit = [s](int k) { return static_cast<unsigned>(s[k] - '0'); };
  unsigned year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  unsigned month = digit(5) * 10 + digit(6);
  unsigned day = digit(8) * 10 + digit(9);
  if (month < 1 || month > 12 || day < 1) return false;
  if (day <= 28) return true;  // every month has these days
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  unsigned last = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

RangeResult compare_with_range(double value, const NumericRange& range) {
  if (range.has_greater_than_equals && !(value >= range.greater_than_equals)) return RangeResult::OutOfRange;
  if (range.has_greater_than && !(value > range.greater_than)) return RangeResult::OutOfRange;
  if (range.has_less_than && !(value < range.less_than)) return RangeResult::OutOfRange;
  if (range.has_less_than_equals && !(value <= range.less_than_equals)) return RangeResult::OutOfRange;
  return RangeResult::InRange;
}

RangeResult check_numeric_range(const char* s, size_t n, const NumericRange& range) {
  double value;
  if (!parse_decimal_double(s, n, &value)) return RangeResult::NotANumber;
  return compare_with_range(value, range);
}

bool is_utf8_text(const char* text, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  for (;;) {
    // ASCII, eight bytes at a time: most cells hold nothing else.
    while (i + 8 <= n) {
      uint64_t word;
      memcpy(&word, s + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    while (i < n && s[i] < 0x80) ++i;
    if (i == n) return true;
    uint32_t cp;
    if (!next_code_point(s, n, &i, &cp)) return false;
  }
}

}  // namespace tzr::validator
