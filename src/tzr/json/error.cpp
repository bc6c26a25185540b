#include "tzr/json/error.hpp"

#include <string>

#include <cmath>

#include <charconv>

#include "tzr/core/debug_text.hpp"
#include "tzr/json/writer.hpp"

namespace tzr::json {

namespace {

// A float as error messages show it: every digit written out, never an
// exponent (1e19 is "10000000000000000000"), the shortest digits that read
// back to the same value, and ".0" added when there is no decimal point.
void append_float_display(std::string& out, double value) {
  // NaN and infinities must leave before the parsing below: their text has no exponent, so
  // std::stoi would throw on it.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  // Without a precision argument, to_chars gives the shortest digits that read back to the same
  // value. The longest such double takes 24 characters, so buf cannot overflow.
  const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  // The sign is written first and removed, so the rest handles only a magnitude; negative zero
  // thus comes out as "-0.0".
  if (!text.empty() && text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  // std::stoi accepts the sign and leading zeros of the exponent, as in "+19" or "-07".
  const int exponent = std::stoi(std::string(text.substr(e + 1)));
  const int point = exponent + 1;  // digits before the decimal point
  if (digits == "0") {
    out += "0.0";
    return;
  }
  // 1.5e-07 has digits "15" and point -6, giving "0.", six zeros, then "15": 0.00000015.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    // 1e+19 has digits "1" and point 20, so 19 zeros follow before ".0".
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    // 1.25e+01 has digits "125" and point 2, giving "12.5".
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  }
}

}  // namespace

std::string Unexpected::display() const {
  switch (kind) {
    case Kind::Null:
      return "null";
    case Kind::Bool:
      return boolean ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned:
      return "integer `" + std::to_string(unsigned_value) + "`";
    case Kind::Signed:
      return "integer `" + std::to_string(signed_value) + "`";
    case Kind::Float: {
      std::string out = "floating point `";
      append_float_display(out, float_value);
      out += '`';
      return out;
    }
    case Kind::Str:
      return "string " + debug_quoted(text);
    case Kind::Seq:
      return "sequence";
    case Kind::Map:
      return "map";
    case Kind::UnitVariant:
      return "unit variant";
    case Kind::Other:
      return std::string(text);
  }
  // Reached only if kind holds a value outside the enumerators.
  return {};
}

std::string Error::display() const {
  if (line_ == 0) return description_;
  return description_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
}

std::string Error::debug() const {
  return "Error(" + debug_quoted(description_) + ", line: " + std::to_string(line_) +
         ", column: " + std::to_string(column_) + ")";
}

// An empty list would yield a bare "one of ", so unknown_variant and unknown_field test for that
// before calling.
std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  auto quoted = [&](std::string_view n) {
    out += '`';
    out += n;
    out += '`';
  };
  if (names.size() == 1) {
    quoted(names[0]);
  } else if (names.size() == 2) {
    quoted(names[0]);
    out += " or ";
    quoted(names[1]);
  } else {
    out += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) out += ", ";
      quoted(names[i]);
    }
  }
  return out;
}

Error Error::missing_field(std::string_view field) {
  return Error("missing field `" + std::string(field) + "`");
}

Error Error::duplicate_field(std::string_view field) {
  return Error("duplicate field `" + std::string(field) + "`");
}

Error Error::unknown_variant(std::string_view variant, std::span<const std::string_view> expected) {
  if (expected.empty()) {
    return Error("unknown variant `" + std::string(variant) + "`, there are no variants");
  }
  return Error("unknown variant `" + std::string(variant) + "`, expected " + one_of(expected));
}

Error Error::unknown_field(std::string_view field, std::span<const std::string_view> expected) {
  if (expected.empty()) {
    return Error("unknown field `" + std::string(field) + "`, there are no fields");
  }
  return Error("unknown field `" + std::string(field) + "`, expected " + one_of(expected));
}

// The message is built here, so the view in found.text need only live until this call returns.
Error Error::invalid_type(const Unexpected& found, std::string_view expected) {
  return Error("invalid type: " + found.display() + ", expected " + std::string(expected));
}

Error Error::invalid_value(const Unexpected& found, std::string_view expected) {
  return Error("invalid value: " + found.display() + ", expected " + std::string(expected));
}

Error Error::invalid_length(std::size_t length, std::string_view expected) {
  return Error("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

}  // namespace tzr::json
