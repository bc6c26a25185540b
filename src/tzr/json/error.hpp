#pragma once
// The error of the JSON layer: a description and the position (1-based line,
// column counted in bytes from the line start) where the reader stopped.
//
// Errors are thrown as `tzr::json::Error` values (deliberately not derived
// from std::exception) and converted by the caller, usually with
// `to_compile_error()`. An error made without a position (line 0) is a
// "position-less" error: record and enum readers raise those for semantic
// failures (missing field, invalid length, ...) and the nearest enclosing
// stream reader stamps its current position onto them, so the position a user
// sees is where the enclosing value ended. Writer errors keep line 0.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tzr/core/error.hpp"

namespace tzr::json {

// The description of a value met where another was expected, as it appears
// after "invalid type: " or "invalid value: ".
struct Unexpected {
  enum class Kind { Null, Bool, Unsigned, Signed, Float, Str, Seq, Map, UnitVariant, Other };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
  std::string_view text;  // Str: the string's contents; Other: the description

  static Unexpected null() { return {}; }
  static Unexpected of_bool(bool b) { Unexpected u; u.kind = Kind::Bool; u.boolean = b; return u; }
  static Unexpected of_unsigned(std::uint64_t v) {
    Unexpected u; u.kind = Kind::Unsigned; u.unsigned_value = v; return u;
  }
  static Unexpected of_signed(std::int64_t v) {
    Unexpected u; u.kind = Kind::Signed; u.signed_value = v; return u;
  }
  static Unexpected of_float(double v) { Unexpected u; u.kind = Kind::Float; u.float_value = v; return u; }
  static Unexpected of_str(std::string_view s) { Unexpected u; u.kind = Kind::Str; u.text = s; return u; }
  static Unexpected seq() { Unexpected u; u.kind = Kind::Seq; return u; }
  static Unexpected map() { Unexpected u; u.kind = Kind::Map; return u; }
  static Unexpected unit_variant() { Unexpected u; u.kind = Kind::UnitVariant; return u; }

  // "null", "boolean `true`", "integer `5`", "floating point `1.5`",
  // "string \"x\"" (debug-quoted), "sequence", "map", "unit variant".
  std::string display() const;
};

class Error {
 public:
  explicit Error(std::string description, std::uint64_t line = 0, std::uint64_t column = 0)
      : description_(std::move(description)), line_(line), column_(column) {}

  const std::string& description() const noexcept { return description_; }
  std::uint64_t line() const noexcept { return line_; }
  std::uint64_t column() const noexcept { return column_; }
  bool has_position() const noexcept { return line_ != 0; }
  void set_position(std::uint64_t line, std::uint64_t column) {
    line_ = line;
    column_ = column;
  }

  // "<description> at line L column C", or the description alone for line 0.
  std::string display() const;
  // Error("<description debug-quoted>", line: L, column: C)
  std::string debug() const;
  CompileError to_compile_error() const { return CompileError(display()); }

  // Position-less errors of the record and enum readers.
  static Error custom(std::string description) { return Error(std::move(description)); }
  static Error missing_field(std::string_view field);
  static Error duplicate_field(std::string_view field);
  // "unknown variant `x`, expected `a`", "... `a` or `b`", "... one of `a`, `b`, `c`".
  static Error unknown_variant(std::string_view variant, std::span<const std::string_view> expected);
  static Error unknown_field(std::string_view field, std::span<const std::string_view> expected);
  static Error invalid_type(const Unexpected& found, std::string_view expected);
  static Error invalid_value(const Unexpected& found, std::string_view expected);
  static Error invalid_length(std::size_t length, std::string_view expected);

 private:
  std::string description_;
  std::uint64_t line_;
  std::uint64_t column_;
};

// The reader's syntax messages.
namespace message {
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace message

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" (empty: "there are no variants"
// style callers handle themselves).
std::string one_of(std::span<const std::string_view> names);

}  // namespace tzr::json
