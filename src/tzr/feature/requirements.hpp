#pragma once
// Requirement flags: what a data lab provides and what a media room consumes,
// so that the two can be tested for compatibility. A flag is a name with a
// typed value (supported, dataset, or property with a text).
//
// JSON forms:
//   flag value   {"type":"SUPPORTED"} {"type":"DATASET"} {"type":"PROPERTY","value":t}
//                (adjacently tagged); read leniently: any value that is not a
//                known form reads as Unknown, which is written as null
//   flag         {"name":...,"details":...}   (or [name, details])
//   Requirements {"optional":[flags],"required":[flags]}
//   RequirementList {"optional":["name",...],"required":[...]} (written only)

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/format_types/v0.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::feature {

struct RequirementFlagValue {
  struct Supported {
    bool operator==(const Supported&) const = default;
  };
  struct Dataset {
    bool operator==(const Dataset&) const = default;
  };
  // Supported, Dataset, or Property holding its text.
  std::variant<Supported, Dataset, std::string> value;

  static RequirementFlagValue supported() { return {Supported{}}; }
  static RequirementFlagValue dataset() { return {Dataset{}}; }
  static RequirementFlagValue property(std::string text) { return {std::move(text)}; }

  bool operator==(const RequirementFlagValue&) const = default;
  static constexpr auto json_schema() {
    return json::adjacent("RequirementFlagValue", "type", "value", &RequirementFlagValue::value,
                          json::unit<Supported>("SUPPORTED"), json::unit<Dataset>("DATASET"),
                          json::newtype<std::string>("PROPERTY"));
  }
};

// A flag value of a kind this version knows, or Unknown (nothing kept).
struct KnownOrUnknownRequirementFlagValue {
  json::Lenient<RequirementFlagValue> value;

  static KnownOrUnknownRequirementFlagValue known(RequirementFlagValue v) { return {std::move(v)}; }
  static KnownOrUnknownRequirementFlagValue unknown() { return {}; }
  bool is_known() const { return value.is_known(); }
  const RequirementFlagValue* get() const { return value.get(); }

  // Reads the whole value at the reader's position and keeps it when it has
  // a known shape; never reports a failure of its own.
  static KnownOrUnknownRequirementFlagValue parse_if_known(json::Reader& reader);
  static KnownOrUnknownRequirementFlagValue parse_if_known(const json::Value& value);

  bool operator==(const KnownOrUnknownRequirementFlagValue&) const = default;
};

struct RequirementFlag {
  std::string name;
  KnownOrUnknownRequirementFlagValue details;

  // "MATCHING_DATA_USER_ID_FORMAT" with Property(the format's JSON name).
  static RequirementFlag from_matching_id_format(format_types::v0::FormatType format);
  // "MATCHING_DATA_USER_ID_HASHING_ALGORITHM" with Property("SHA256_HEX") or
  // Property("UNHASHED") when no algorithm is given.
  static RequirementFlag from_matching_id_hashing_algorithm(
      std::optional<format_types::v0::HashingAlgorithm> algorithm);

  bool operator==(const RequirementFlag&) const = default;
  static constexpr auto json_schema() {
    return json::record("RequirementFlag", json::field("name", &RequirementFlag::name),
                        json::field("details", &RequirementFlag::details));
  }
};

struct Requirements {
  std::vector<RequirementFlag> optional;
  std::vector<RequirementFlag> required;

  // True at the first element with the same name and equal known details; a
  // flag with unknown details is never contained.
  bool contains_optional(const RequirementFlag& flag) const;
  bool contains_required(const RequirementFlag& flag) const;

  bool operator==(const Requirements&) const = default;
  static constexpr auto json_schema() {
    return json::record("Requirements", json::field("optional", &Requirements::optional),
                        json::field("required", &Requirements::required));
  }
};

struct RequirementList {
  std::vector<std::string> optional;
  std::vector<std::string> required;

  bool operator==(const RequirementList&) const = default;
  static constexpr auto json_schema() {
    return json::record("RequirementList", json::field("optional", &RequirementList::optional),
                        json::field("required", &RequirementList::required));
  }
};

RequirementFlag read_requirement_flag_json(json::Reader& reader);
std::vector<RequirementFlag> read_requirement_flag_list_json(json::Reader& reader);
Requirements read_requirements_json(json::Reader& reader);

}  // namespace tzr::feature

namespace tzr::json {
template <>
struct Codec<feature::KnownOrUnknownRequirementFlagValue> {
  template <class Src>
  static feature::KnownOrUnknownRequirementFlagValue read(Src& src) {
    return {Codec<Lenient<feature::RequirementFlagValue>>::read(src)};
  }
  static void write(Writer& w, const feature::KnownOrUnknownRequirementFlagValue& v) {
    Codec<Lenient<feature::RequirementFlagValue>>::write(w, v.value);
  }
};
}  // namespace tzr::json
