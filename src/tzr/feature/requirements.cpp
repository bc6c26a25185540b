/*
 * Builds requirement flags for matching ID settings, looks flags up in a set of requirements and
 * reads them from JSON through the declared schemas. Both lookups share one linear search. Details
 * of no known form read as unknown rather than failing, and such a flag then matches nothing.
 */
#include "tzr/feature/requirements.hpp"

#include <algorithm>

namespace tzr::feature {
namespace {

bool contains(const std::vector<RequirementFlag>& list, const RequirementFlag& flag) {
  const RequirementFlagValue* wanted = flag.details.get();
  // Two unknown values compare equal under the defaulted ==, so without this test and the one on
  // `have`, unrelated unknown flags would match by name alone.
  if (!wanted) return false;
  return std::any_of(list.begin(), list.end(), [&](const RequirementFlag& f) {
    const RequirementFlagValue* have = f.details.get();
    return have && f.name == flag.name && *have == *wanted;
  });
}

}  // namespace

// The value is buffered whole before it is tried, so the reader ends up past it even when the
// result is unknown; malformed JSON still throws.
KnownOrUnknownRequirementFlagValue KnownOrUnknownRequirementFlagValue::parse_if_known(
    json::Reader& reader) {
  return json::read<KnownOrUnknownRequirementFlagValue>(reader);
}

KnownOrUnknownRequirementFlagValue KnownOrUnknownRequirementFlagValue::parse_if_known(
    const json::Value& value) {
  return json::from_value<KnownOrUnknownRequirementFlagValue>(value);
}

RequirementFlag RequirementFlag::from_matching_id_format(format_types::v0::FormatType format) {
  return {"MATCHING_DATA_USER_ID_FORMAT",
          KnownOrUnknownRequirementFlagValue::known(
              RequirementFlagValue::property(std::string(format_types::v0::name_of(format))))};
}

RequirementFlag RequirementFlag::from_matching_id_hashing_algorithm(
    std::optional<format_types::v0::HashingAlgorithm> algorithm) {
  // No algorithm still gives a known value, so "UNHASHED" can be matched by the lookups, which an
  // unknown value never could.
  std::string text = algorithm ? std::string(format_types::v0::name_of(*algorithm)) : "UNHASHED";
  return {"MATCHING_DATA_USER_ID_HASHING_ALGORITHM",
          KnownOrUnknownRequirementFlagValue::known(RequirementFlagValue::property(std::move(text)))};
}

bool Requirements::contains_optional(const RequirementFlag& flag) const {
  return contains(optional, flag);
}

bool Requirements::contains_required(const RequirementFlag& flag) const {
  return contains(required, flag);
}

RequirementFlag read_requirement_flag_json(json::Reader& reader) {
  return json::read<RequirementFlag>(reader);
}

std::vector<RequirementFlag> read_requirement_flag_list_json(json::Reader& reader) {
  return json::read<std::vector<RequirementFlag>>(reader);
}

Requirements read_requirements_json(json::Reader& reader) {
  return json::read<Requirements>(reader);
}

}  // namespace tzr::feature
