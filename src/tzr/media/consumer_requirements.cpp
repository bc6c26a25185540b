/*
 * Evaluates a room's boolean expression over flags and uses it to decide whether a data lab fits
 * the room. Both public `does_match` overloads end in the recursive `matches`, which compares
 * flags by name and details at its leaves. Compatibility runs it in two directions: the room's
 * expression against the lab's flags, then an expression built from the room against single flags
 * the lab requires.
 */
#include "tzr/media/consumer_requirements.hpp"

#include <algorithm>

namespace tzr::media {
namespace {

// Equal names are not enough: when either side's details are null the flags never match, even if
// both are null.
bool equal_for_matching(const RequirementFlag& a, const RequirementFlag& b) {
  const auto* x = a.details.get();
  const auto* y = b.details.get();
  return x && y && a.name == b.name && *x == *y;
}

// Expressions come from JSON (at most 127 levels) or from the room builders,
// so evaluating them recursively is bounded.
bool matches(const RequirementOp& op, std::span<const RequirementFlag* const> provided) {
  // Dispatch is by index because the first three alternatives have the same type. An empty "or" is
  // false, an empty "and" true.
  switch (op.value.index()) {
    case 0:
      return std::ranges::any_of(std::get<0>(op.value),
                                 [&](const RequirementOp& c) { return matches(c, provided); });
    case 1:
      return std::ranges::all_of(std::get<1>(op.value),
                                 [&](const RequirementOp& c) { return matches(c, provided); });
    case 2: {
      // Every child is evaluated; exactly one must hold.
      std::size_t count = 0;
      for (const RequirementOp& c : std::get<2>(op.value)) count += matches(c, provided) ? 1 : 0;
      return count == 1;
    }
    default: {
      const RequirementFlag& wanted = std::get<3>(op.value);
      return std::ranges::any_of(
          provided, [&](const RequirementFlag* f) { return equal_for_matching(*f, wanted); });
    }
  }
}

}  // namespace

bool RequirementOp::does_match(std::span<const RequirementFlag* const> provided) const {
  return matches(*this, provided);
}

bool RequirementOp::does_match(std::span<const RequirementFlag> provided) const {
  std::vector<const RequirementFlag*> refs;
  refs.reserve(provided.size());
  for (const auto& f : provided) refs.push_back(&f);
  return matches(*this, refs);
}

bool ConsumerRequirements::is_compatible_with(const feature::Requirements& provider) const {
  // The lab satisfies the room: its required flags, then its optional ones.
  bool satisfied = true;
  if (required) {
    std::vector<const RequirementFlag*> all;
    all.reserve(provider.required.size() + provider.optional.size());
    for (const auto& f : provider.required) all.push_back(&f);
    for (const auto& f : provider.optional) all.push_back(&f);
    satisfied = matches(*required, all);
  }

  // The room acknowledges every flag the lab insists on.
  std::vector<RequirementOp> listed;
  listed.reserve(optional.size());
  for (const auto& f : optional) listed.push_back(RequirementOp::has(f));
  std::vector<RequirementOp> terms;
  if (required) {
    if (required->value.index() == 3) {
      terms.push_back(*required);
    } else {
      // Children are taken whatever the operator. With {"and":[A,B]} the terms are A and B, so a
      // lab requiring only A is acknowledged; a nested {"and":[A,B]} term would not hold for A
      // alone.
      std::visit(
          [&](const auto& v) {
            if constexpr (std::is_same_v<std::remove_cvref_t<decltype(v)>,
                                         std::vector<RequirementOp>>) {
              terms = v;
            }
          },
          required->value);
    }
  }
  // With no listed flags and no terms this is false, so such a room acknowledges no required flag.
  const RequirementOp acknowledgement = RequirementOp::any_of(
      {RequirementOp::any_of(std::move(listed)), RequirementOp::any_of(std::move(terms))});
  bool acknowledged = true;
  for (const auto& f : provider.required) {
    const RequirementFlag* one[] = {&f};
    if (!matches(acknowledgement, one)) {
      acknowledged = false;
      break;
    }
  }
  return satisfied && acknowledged;
}

}  // namespace tzr::media
