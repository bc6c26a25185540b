#pragma once
// What a media room needs of the data lab whose datasets it uses, fixed when
// the room is created: flags it accepts without requiring them, and one
// boolean expression over flags that the lab must satisfy. Media insights and
// audience builder rooms store it under "consumes"; a data lab's provided
// `feature::Requirements` is tested against it with `is_compatible_with`.
//
// JSON: {"optional":[flag,...],"required":op|null} (or [optional, required]);
// an op is {"or":[op,...]}, {"and":[...]}, {"exclusiveOr":[...]} or
// {"has":flag}. Expressions nest only as deep as the JSON reader allows.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "tzr/feature/requirements.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::media {

using feature::RequirementFlag;

struct RequirementOp {
  // Or, And, ExclusiveOr over child expressions, or Has(flag).
  std::variant<std::vector<RequirementOp>, std::vector<RequirementOp>, std::vector<RequirementOp>,
               RequirementFlag>
      value;

  static RequirementOp any_of(std::vector<RequirementOp> children) {
    return {decltype(value)(std::in_place_index<0>, std::move(children))};
  }
  static RequirementOp all_of(std::vector<RequirementOp> children) {
    return {decltype(value)(std::in_place_index<1>, std::move(children))};
  }
  static RequirementOp exactly_one_of(std::vector<RequirementOp> children) {
    return {decltype(value)(std::in_place_index<2>, std::move(children))};
  }
  static RequirementOp has(RequirementFlag flag) {
    return {decltype(value)(std::in_place_index<3>, std::move(flag))};
  }

  // Whether the provided flags satisfy the expression. A flag of unknown kind
  // never matches, on either side.
  bool does_match(std::span<const RequirementFlag* const> provided) const;
  bool does_match(std::span<const RequirementFlag> provided) const;

  bool operator==(const RequirementOp&) const = default;
  static constexpr auto json_schema() {
    using V = std::vector<RequirementOp>;
    return json::tagged("RequirementOp", &RequirementOp::value, json::newtype<V>("or"),
                        json::newtype<V>("and"), json::newtype<V>("exclusiveOr"),
                        json::newtype<RequirementFlag>("has"));
  }
};

struct ConsumerRequirements {
  std::vector<RequirementFlag> optional;
  std::optional<RequirementOp> required;

  // True when the lab satisfies the required expression, and every flag the
  // lab requires is acknowledged by the room: listed as optional, or
  // satisfied on its own by one of the required expression's top-level terms.
  bool is_compatible_with(const feature::Requirements& provider) const;
  ConsumerRequirements clone() const { return *this; }

  bool operator==(const ConsumerRequirements&) const = default;
  static constexpr auto json_schema() {
    using S = ConsumerRequirements;
    return json::record("ConsumerRequirements", json::field("optional", &S::optional),
                        json::field("required", &S::required));
  }
};

}  // namespace tzr::media
