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

// Reads a number accepted by is_decimal_number as the nearest 64-bit double
// (values beyond the range read as infinity). Returns false for other text.
bool parse_decimal_double(const char* text, size_t size, double* value);

}  // namespace tzr::validator
