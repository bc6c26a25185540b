#include "tzr/json/error.hpp"

#include "tzr/core/debug_text.hpp"
#include "tzr/json/writer.hpp"

namespace tzr::json {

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
      append_f64_text(out, float_value);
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
