// Reading numbers from text: the integer and floating point forms that the
// format and range rules accept, and that the configuration's bounds use.
#pragma once

#include "common.hpp"

namespace tzr::validator {

// True when the text is a signed 64-bit decimal integer: an optional sign and
// one or more ASCII digits, within [-2^63, 2^63 - 1].
bool is_i64(const char* text, size_t size);

// True when the text is a decimal floating point number:
// [+-] then digits with an optional fraction ("1", "1.", "1.5", ".5"), then an
// optional exponent ("e" or "E", an optional sign, digits).
bool is_decimal_number(const char* text, size_t size);

// The powers of ten that doubles hold exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// parse_decimal_double for the forms that the fast reading below does not
// take.
bool parse_decimal_double_general(const char* text, size_t size, double* value);

// Reads a number accepted by is_decimal_number as the nearest 64-bit double
// (values beyond the range read as infinity). Returns false for other text.
//
// The common form is read here, inline and without the general reader's
// stack frame: [+-]digits[.digits], at most 19 digits, no exponent. The
// digits then make an exact integer, and one correctly rounded division by an
// exact power of ten gives the result.
inline bool parse_decimal_double(const char* s, size_t n, double* value) {
  size_t i = 0;
  bool negative = false;
  if (n > 0 && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  size_t start = i;
  uint64_t mantissa = 0;
  for (; i < n; ++i) {
    unsigned digit = static_cast<unsigned char>(s[i] - '0');
    if (digit > 9) break;
    mantissa = mantissa * 10 + digit;
  }
  size_t digits = i - start;
  size_t fraction = 0;
  if (i < n && s[i] == '.') {
    size_t point = ++i;
    for (; i < n; ++i) {
      unsigned digit = static_cast<unsigned char>(s[i] - '0');
      if (digit > 9) break;
      mantissa = mantissa * 10 + digit;
    }
    fraction = i - point;
    digits += fraction;
  }
  if (i == n && digits > 0 && digits <= 19 && mantissa <= (uint64_t{1} << 53)) {
    double result = static_cast<double>(mantissa);
    if (fraction > 0) result /= kExactPowersOfTen[fraction];  // fraction <= 19
    *value = negative ? -result : result;
    return true;
  }
  return parse_decimal_double_general(s, n, value);
}

}  // namespace tzr::validator
