#pragma once
// A v1 room ships what a v0 room ships and also tells its scripts whether to
// hide absolute values.

#include "tzr/media_insights/v0/profile.hpp"

namespace tzr::media_insights::v1 {

inline constexpr v0_to_v2::Profile kProfile = [] {
  v0_to_v2::Profile profile = v0::kProfile;
  profile.configures_hidden_values = true;
  return profile;
}();

}  // namespace tzr::media_insights::v1
