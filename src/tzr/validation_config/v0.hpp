#pragma once
// The dataset validation configuration that the validation program inside a
// room applies to one table: per column a name, format, nullability, hashing
// and numeric range; per table emptiness, unique column combinations and row
// counts. The system builds, rewrites and writes it; the written bytes are part
// of compiled rooms, so writing is deterministic (see json/writer.hpp for the
// number layout).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::validation_config::v0 {

using format_types::v0::FormatType;
using format_types::v0::HashingAlgorithm;

struct NumericRangeRule {
  std::optional<double> greater_than_equals;
  std::optional<double> greater_than;
  std::optional<double> less_than;
  std::optional<double> less_than_equals;

  bool operator==(const NumericRangeRule&) const = default;
  static constexpr auto json_schema() {
    using S = NumericRangeRule;
    return json::record("NumericRangeRule",  //
                        json::field("greaterThanEquals", &S::greater_than_equals),
                        json::field("greaterThan", &S::greater_than),
                        json::field("lessThan", &S::less_than),
                        json::field("lessThanEquals", &S::less_than_equals));
  }
};

struct ColumnValidationV0 {
  std::optional<std::string> name;
  FormatType format_type = FormatType::String;
  bool allow_null = false;
  std::optional<HashingAlgorithm> hash_with;
  std::optional<NumericRangeRule> in_range;

  bool operator==(const ColumnValidationV0&) const = default;
  static constexpr auto json_schema() {
    using S = ColumnValidationV0;
    return json::record("ColumnValidationV0",  //
                        json::field("name", &S::name).skip_if_none(),
                        json::field("formatType", &S::format_type),
                        json::field("allowNull", &S::allow_null),
                        json::field("hashWith", &S::hash_with).skip_if_none(),
                        json::field("inRange", &S::in_range).skip_if_none());
  }
};

struct ColumnTuple {
  std::vector<std::uint64_t> columns;  // 0-based positions in the column list

  bool operator==(const ColumnTuple&) const = default;
  static constexpr auto json_schema() {
    return json::record("ColumnTuple", json::field("columns", &ColumnTuple::columns));
  }
};

struct UniquenessValidationRule {
  std::vector<ColumnTuple> unique_keys;

  bool operator==(const UniquenessValidationRule&) const = default;
  static constexpr auto json_schema() {
    return json::record("UniquenessValidationRule",
                        json::field("uniqueKeys", &UniquenessValidationRule::unique_keys));
  }
};

struct NumRowsValidationRule {
  std::optional<std::uint64_t> at_least;
  std::optional<std::uint64_t> at_most;

  bool operator==(const NumRowsValidationRule&) const = default;
  static constexpr auto json_schema() {
    using S = NumRowsValidationRule;
    return json::record("NumRowsValidationRule",  //
                        json::field("atLeast", &S::at_least).skip_if_none(),
                        json::field("atMost", &S::at_most).skip_if_none());
  }
};

struct TableValidationV0 {
  std::optional<bool> allow_empty;
  std::optional<UniquenessValidationRule> uniqueness;
  std::optional<NumRowsValidationRule> num_rows;

  bool operator==(const TableValidationV0&) const = default;
  static constexpr auto json_schema() {
    using S = TableValidationV0;
    return json::record("TableValidationV0",  //
                        json::field("allowEmpty", &S::allow_empty).skip_if_none(),
                        json::field("uniqueness", &S::uniqueness).skip_if_none(),
                        json::field("numRows", &S::num_rows).skip_if_none());
  }
};

struct ValidationConfigV0 {
  std::vector<ColumnValidationV0> columns;
  std::optional<TableValidationV0> table;

  bool operator==(const ValidationConfigV0&) const = default;
  static constexpr auto json_schema() {
    using S = ValidationConfigV0;
    return json::record("ValidationConfigV0",  //
                        json::field("columns", &S::columns),
                        json::field("table", &S::table).skip_if_none());
  }
};

// Versioned: {"version":"v0","config":{...}}.
struct ValidationConfig {
  std::variant<ValidationConfigV0> value;

  bool operator==(const ValidationConfig&) const = default;
  static constexpr auto json_schema() {
    return json::adjacent("ValidationConfig", "version", "config", &ValidationConfig::value,
                          json::newtype<ValidationConfigV0>("v0"));
  }
};

// Every column with a hashing algorithm is declared HASH_SHA256_HEX, and no
// column keeps `hashWith`; the rest is unchanged. Works in place on the value
// it is given.
ValidationConfig with_hash_format_if_required(ValidationConfig config);

// The compact JSON bytes that validation pipelines ship into rooms.
std::string to_json(const ValidationConfig& config);

}  // namespace tzr::validation_config::v0
