#include "checks.hpp"

#include "numbers.hpp"

namespace tzr::validator {

namespace {

constexpr bool is_digit(unsigned char c) { return static_cast<unsigned>(c - '0') < 10u; }
constexpr bool is_alnum(unsigned char c) {
  return is_digit(c) || static_cast<unsigned>((c | 0x20) - 'a') < 26u;
}
constexpr bool is_lower_hex(unsigned char c) { return is_digit(c) || static_cast<unsigned>(c - 'a') < 6u; }
constexpr bool is_upper(unsigned char c) { return static_cast<unsigned>(c - 'A') < 26u; }

// Character classes, looked up without branching on the data.
enum : uint8_t { kUserChar = 1, kLabelChar = 2, kLowerHex = 4, kUpper = 8, kDot = 16 };

struct CharClasses {
  uint8_t of[256] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 256; ++c) {
      unsigned char u = static_cast<unsigned char>(c);
      if (is_alnum(u)) of[c] |= kUserChar | kLabelChar;
      if (is_lower_hex(u)) of[c] |= kLowerHex;
      if (is_upper(u)) of[c] |= kUpper;
    }
    of[static_cast<unsigned char>('.')] |= kDot;
    of[static_cast<unsigned char>('-')] |= kLabelChar;
    const char* extra = ".!#$%&'*+/=?^_`{|}~-";
    for (const char* p = extra; *p; ++p) of[static_cast<unsigned char>(*p)] |= kUserChar;
  }
};
constexpr CharClasses kClasses;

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

const uint8_t kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

EmailResult check_email(const char* text, size_t n) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t at = n;
  for (size_t k = n; k > 0; --k) {
    if (s[k - 1] == '@') {
      at = k - 1;
      break;
    }
  }
  if (at == n || at == 0 || at > 64) return EmailResult::Invalid;
  uint8_t all = kUserChar, any = 0;
  for (size_t k = 0; k < at; ++k) {
    all &= kClasses.of[s[k]];
    any |= kClasses.of[s[k]];
  }
  if (all == 0) return EmailResult::Invalid;

  const unsigned char* domain = s + at + 1;
  size_t m = n - at - 1;
  // The common case in one pass: labels of ASCII letters, digits and hyphens.
  bool plain = m > 0 && m <= 255;
  size_t label = 0;
  for (size_t k = 0; k < m && plain; ++k) {
    uint8_t cls = kClasses.of[domain[k]];
    any |= cls;
    if (cls & kDot) {
      plain = k > label && k - label <= 63 && domain[label] != '-' && domain[k - 1] != '-';
      label = k + 1;
    } else {
      plain = (cls & kLabelChar) != 0;
    }
  }
  if (plain) {
    plain = m > label && m - label <= 63 && domain[label] != '-' && domain[m - 1] != '-';
    if (!plain) return EmailResult::Invalid;
  } else {
    // Address literals and labels with non-ASCII letters.
    if (!check_domain(domain, m)) return EmailResult::Invalid;
    for (size_t k = 0; k < m; ++k) any |= kClasses.of[domain[k]];
  }
  return (any & kUpper) ? EmailResult::Uppercase : EmailResult::Valid;
}

bool check_hash_sha256_hex(const char* text, size_t n) {
  if (n != 64) return false;
  return all_of_class(reinterpret_cast<const unsigned char*>(text), 64, kLowerHex);
}

bool check_date(const char* text, size_t n) {
  if (n != 10 || text[4] != '-' || text[7] != '-') return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  static const int digits[] = {0, 1, 2, 3, 5, 6, 8, 9};
  for (int k : digits) {
    if (!is_digit(s[k])) return false;
  }
  auto digit = [s](int k) { return static_cast<unsigned>(s[k] - '0'); };
  unsigned year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
  unsigned month = digit(5) * 10 + digit(6);
  unsigned day = digit(8) * 10 + digit(9);
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  unsigned last = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

RangeResult check_numeric_range(const char* s, size_t n, const NumericRange& range) {
  double value;
  if (!parse_decimal_double(s, n, &value)) return RangeResult::NotANumber;
  if (range.has_greater_than_equals && !(value >= range.greater_than_equals)) return RangeResult::OutOfRange;
  if (range.has_greater_than && !(value > range.greater_than)) return RangeResult::OutOfRange;
  if (range.has_less_than && !(value < range.less_than)) return RangeResult::OutOfRange;
  if (range.has_less_than_equals && !(value <= range.less_than_equals)) return RangeResult::OutOfRange;
  return RangeResult::InRange;
}

}  // namespace tzr::validator
