#include "numbers.hpp"

namespace tzr::validator {

namespace {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The parts of a decimal number, located by scan_decimal.
struct DecimalParts {
  bool negative = false;
  size_t int_begin = 0, int_end = 0;    // digits before the point
  size_t frac_begin = 0, frac_end = 0;  // digits after the point
  bool exponent_negative = false;
  uint64_t exponent = 0;  // saturated
  // With kGatherDigits: the first 19 significant digits as a number, and how
  // many significant digits there are.
  uint64_t mantissa = 0;
  size_t significant = 0;
};

// Reads a run of digits from s[i]; returns where it ends. With kGatherDigits
// the digits are appended to *mantissa (which may wrap: it is used only
// when there are at most 19 of them).
template <bool kGatherDigits>
inline size_t scan_digits(const char* s, size_t i, size_t n, uint64_t* mantissa) {
  uint64_t value = *mantissa;
  for (; i < n; ++i) {
    unsigned digit = static_cast<unsigned char>(s[i] - '0');
    if (digit > 9) break;
    if constexpr (kGatherDigits) value = value * 10 + digit;
  }
  *mantissa = value;
  return i;
}

inline size_t skip_zeros(const char* s, size_t i, size_t n) {
  while (i < n && s[i] == '0') ++i;
  return i;
}

template <bool kGatherDigits>
bool scan_decimal(const char* s, size_t n, DecimalParts* parts) {
  size_t i = 0;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    parts->negative = s[i] == '-';
    ++i;
  }
  // Significant digits start at the first digit that is not 0.
  uint64_t mantissa = 0;
  parts->int_begin = i;
  size_t first = kGatherDigits ? skip_zeros(s, i, n) : i;
  i = scan_digits<kGatherDigits>(s, first, n, &mantissa);
  parts->int_end = i;
  size_t significant = i - first;
  parts->frac_begin = parts->frac_end = i;
  if (i < n && s[i] == '.') {
    ++i;
    parts->frac_begin = i;
    first = kGatherDigits && significant == 0 ? skip_zeros(s, i, n) : i;
    i = scan_digits<kGatherDigits>(s, first, n, &mantissa);
    parts->frac_end = i;
    significant += i - first;
  }
  parts->mantissa = mantissa;
  parts->significant = significant;
  if (parts->int_end == parts->int_begin && parts->frac_end == parts->frac_begin) return false;
  if (i == n) return true;
  if (s[i] == 'e' || s[i] == 'E') {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      parts->exponent_negative = s[i] == '-';
      ++i;
    }
    size_t digits = i;
    uint64_t exponent = 0;
    for (; i < n && is_digit(s[i]); ++i) {
      if (exponent < 1000000) exponent = exponent * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    parts->exponent = exponent;
    if (i == digits) return false;
  }
  return i == n;
}

// Correct rounding for any input: the number as a decimal digit string,
// scaled by powers of two (exact operations on the digits) until it lies in
// [1/2, 1), then shifted by 53 bits and rounded half to even. Digits beyond
// kMaxDigits only matter as "something nonzero follows".
class BigDecimal {
 public:
  static constexpr int kMaxDigits = 800;

  uint8_t digits[kMaxDigits];
  int count = 0;        // significant digits held
  int64_t point = 0;    // value = 0.digits * 10^point
  bool truncated = false;

  void trim() {
    while (count > 0 && digits[count - 1] == 0) --count;
  }

  // Divides by 2^k, k <= 60.
  void shift_right(int k) {
    int read = 0, write = 0;
    uint64_t n = 0;
    for (; (n >> k) == 0; ++read) {
      if (read >= count) {
        if (n == 0) {
          count = 0;
          return;
        }
        while ((n >> k) == 0) {
          n *= 10;
          ++read;
        }
        break;
      }
      n = n * 10 + digits[read];
    }
    point -= read - 1;
    uint64_t mask = (uint64_t{1} << k) - 1;
    for (; read < count; ++read) {
      uint64_t next = digits[read];
      digits[write++] = static_cast<uint8_t>(n >> k);
      n = (n & mask) * 10 + next;
    }
    while (n > 0) {
      uint64_t digit = n >> k;
      n &= mask;
      if (write < kMaxDigits) {
        digits[write++] = static_cast<uint8_t>(digit);
      } else if (digit > 0) {
        truncated = true;
      }
      n *= 10;
    }
    count = write;
    trim();
  }

  // Multiplies by 2^k, k <= 60.
  void shift_left(int k) {
    uint8_t out[kMaxDigits + 24];
    int at = kMaxDigits + 24;
    uint64_t n = 0;
    for (int read = count - 1; read >= 0; --read) {
      n += static_cast<uint64_t>(digits[read]) << k;
      uint64_t quotient = n / 10;
      out[--at] = static_cast<uint8_t>(n - 10 * quotient);
      n = quotient;
    }
    while (n > 0) {
      uint64_t quotient = n / 10;
      out[--at] = static_cast<uint8_t>(n - 10 * quotient);
      n = quotient;
    }
    int produced = kMaxDigits + 24 - at;
    point += produced - count;
    count = produced < kMaxDigits ? produced : kMaxDigits;
    for (int k2 = count; k2 < produced; ++k2) {
      if (out[at + k2] != 0) truncated = true;
    }
    memcpy(digits, out + at, static_cast<size_t>(count));
    trim();
  }

  // The digits before the point, rounded half to even by those after it.
  uint64_t rounded_integer() const {
    uint64_t n = 0;
    int64_t i = 0;
    for (; i < point && i < count; ++i) n = n * 10 + digits[i];
    for (; i < point; ++i) n *= 10;
    bool up = false;
    if (point >= 0 && point < count) {
      if (digits[point] == 5 && point + 1 == count) {
        up = truncated || (point > 0 && digits[point - 1] % 2 == 1);
      } else {
        up = digits[point] >= 5;
      }
    }
    return n + (up ? 1 : 0);
  }
};

double slow_decimal_to_double(const char* s, const DecimalParts& parts) {
  BigDecimal d;
  int64_t leading = 0;
  bool started = false;
  auto take = [&](char c) {
    uint8_t digit = static_cast<uint8_t>(c - '0');
    if (!started && digit == 0) {
      ++leading;
      return;
    }
    started = true;
    if (d.count < BigDecimal::kMaxDigits) {
      d.digits[d.count++] = digit;
    } else if (digit != 0) {
      d.truncated = true;
    }
  };
  for (size_t k = parts.int_begin; k < parts.int_end; ++k) take(s[k]);
  for (size_t k = parts.frac_begin; k < parts.frac_end; ++k) take(s[k]);
  int64_t exponent = static_cast<int64_t>(parts.exponent);
  d.point = static_cast<int64_t>(parts.int_end - parts.int_begin) - leading +
            (parts.exponent_negative ? -exponent : exponent);
  d.trim();

  double zero = parts.negative ? -0.0 : 0.0;
  double infinity = parts.negative ? -__builtin_inf() : __builtin_inf();
  if (d.count == 0 || d.point < -330) return zero;
  if (d.point > 310) return infinity;

  static const int kShifts[] = {1, 3, 6, 9, 13, 16, 19, 23, 26};
  int64_t exp2 = 0;
  while (d.point > 0) {
    int n = d.point >= 9 ? 27 : kShifts[d.point];
    d.shift_right(n);
    exp2 += n;
  }
  while (d.point < 0 || (d.point == 0 && d.digits[0] < 5)) {
    int n = -d.point >= 9 ? 27 : kShifts[-d.point];
    d.shift_left(n);
    exp2 -= n;
  }
  // Now 1/2 <= d < 1; as 1.f x 2^exp2:
  --exp2;
  constexpr int64_t kBias = -1023;
  if (exp2 < kBias + 1) {
    int64_t n = kBias + 1 - exp2;
    while (n > 0) {
      int step = n > 60 ? 60 : static_cast<int>(n);
      d.shift_right(step);
      n -= step;
    }
    exp2 = kBias + 1;
  }
  if (exp2 - kBias >= 0x7FF) return infinity;
  d.shift_left(53);
  uint64_t mantissa = d.rounded_integer();
  if (mantissa == (uint64_t{1} << 53)) {
    mantissa >>= 1;
    ++exp2;
    if (exp2 - kBias >= 0x7FF) return infinity;
  }
  if ((mantissa & (uint64_t{1} << 52)) == 0) exp2 = kBias;
  uint64_t bits = (mantissa & ((uint64_t{1} << 52) - 1)) | (static_cast<uint64_t>(exp2 - kBias) & 0x7FF) << 52;
  if (parts.negative) bits |= uint64_t{1} << 63;
  double result;
  memcpy(&result, &bits, sizeof result);
  return result;
}

}  // namespace

bool is_i64(const char* s, size_t n) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  if (i == n) return false;
  for (size_t k = i; k < n; ++k) {
    if (static_cast<unsigned char>(s[k] - '0') > 9) return false;
  }
  size_t digits = n - i;
  if (digits < 19) return true;
  while (i + 1 < n && s[i] == '0') ++i;
  digits = n - i;
  if (digits < 19) return true;
  if (digits > 19) return false;
  const char* limit = negative ? "9223372036854775808" : "9223372036854775807";
  return memcmp(s + i, limit, 19) <= 0;
}

bool is_decimal_number(const char* s, size_t n) {
  DecimalParts parts;
  return scan_decimal<false>(s, n, &parts);
}

// Reached when the common form, read inline (numbers.hpp), does not apply.
bool parse_decimal_double_general(const char* s, size_t n, double* value) {
  DecimalParts parts;
  if (!scan_decimal<true>(s, n, &parts)) return false;

  // Exact when the digits fit in 53 bits and the power of ten is exact: one
  // correctly rounded multiplication or division then gives the result.
  uint64_t mantissa = parts.mantissa;
  if (parts.significant <= 19 && mantissa <= (uint64_t{1} << 53) && parts.exponent <= 22) {
    int64_t power = parts.exponent_negative ? -static_cast<int64_t>(parts.exponent)
                                            : static_cast<int64_t>(parts.exponent);
    power -= static_cast<int64_t>(parts.frac_end - parts.frac_begin);
    if (mantissa == 0 || (power >= -22 && power <= 22)) {
      double result = static_cast<double>(mantissa);
      if (mantissa != 0) result = power < 0 ? result / kExactPowersOfTen[-power] : result * kExactPowersOfTen[power];
      *value = parts.negative ? -result : result;
      return true;
    }
  }

  *value = slow_decimal_to_double(s, parts);
  return true;
}

}  // namespace tzr::validator
