// The dataset validation configuration as the validator reads it:
// {"version": "v0", "config": {"columns": [...], "table": {...}}}.
#pragma once

#include "common.hpp"

namespace tzr::validator {

enum class FormatType : uint8_t {
  String,
  Integer,
  Float,
  Email,
  DateIso8601,
  PhoneNumberE164,
  HashSha256Hex,
};

struct NumericRange {
  bool has_greater_than_equals = false;
  bool has_greater_than = false;
  bool has_less_than = false;
  bool has_less_than_equals = false;
  double greater_than_equals = 0;
  double greater_than = 0;
  double less_than = 0;
  double less_than_equals = 0;
};

struct ColumnConfig {
  bool has_name = false;
  Bytes name;
  FormatType format = FormatType::String;
  bool allow_null = false;
  bool hashed = false;  // "hashWith" present: values are SHA-256 hex digests
  bool has_range = false;
  NumericRange range;
};

struct UniqueKey {
  Vec<uint64_t> columns;
};

struct ValidationConfig {
  Vec<ColumnConfig> columns;
  bool has_table = false;
  bool has_allow_empty = false;
  bool allow_empty = false;
  bool has_uniqueness = false;
  Vec<UniqueKey> unique_keys;
  bool has_at_least = false;
  bool has_at_most = false;
  uint64_t at_least = 0;
  uint64_t at_most = 0;
};

// Reads the configuration from JSON text. On failure returns false and puts
// a description of the problem, with its position, into *error.
bool read_validation_config(const char* text, size_t size, ValidationConfig* config, Bytes* error);

}  // namespace tzr::validator
