#pragma once
// Column formats and the hashing algorithm: closed enumerations named in
// validation configurations, media room settings and requirement flags.
//
// JSON: written as the name string ("EMAIL"); read from the name string or
// from a one-member object {"EMAIL": null}. Names are matched exactly.
// Errors (stream): unknown name → "unknown variant `N`, expected one of
// `STRING`, ..."; a value that is neither string nor object, an empty object
// or a second member → "expected value"; a member value other than null →
// "invalid type: ..., expected unit". From a buffered value: "invalid type:
// ..., expected string or map" and "invalid value: map, expected map with a
// single key".

#include <optional>
#include <string_view>

#include "tzr/json/codec.hpp"

namespace tzr::format_types::v0 {

enum class FormatType {
  String,
  Integer,
  Float,
  Email,
  DateIso8601,
  PhoneNumberE164,
  HashSha256Hex,
};

enum class HashingAlgorithm { Sha256Hex };

constexpr auto json_schema(json::Tag<FormatType>) {
  return json::names<FormatType>("FormatType", "STRING", "INTEGER", "FLOAT", "EMAIL",
                                 "DATE_ISO8601", "PHONE_NUMBER_E164", "HASH_SHA256_HEX");
}

constexpr auto json_schema(json::Tag<HashingAlgorithm>) {
  return json::names<HashingAlgorithm>("HashingAlgorithm", "SHA256_HEX");
}

// The JSON name of a value ("EMAIL", "SHA256_HEX").
constexpr std::string_view name_of(FormatType f) { return json::schema_v<FormatType>.name_of(f); }
constexpr std::string_view name_of(HashingAlgorithm h) {
  return json::schema_v<HashingAlgorithm>.name_of(h);
}

// The value as a document tree: a string holding the name.
inline json::Value to_value(FormatType f) { return json::Value::of_string(std::string(name_of(f))); }

}  // namespace tzr::format_types::v0
