#pragma once
// A v4 room ships what a v5 room ships (the same Spark script package and run
// scripts over the compiler v3 to v5 share), except its insights script,
// which requires the run's result hash to seed the noise.

#include "tzr/media_insights/v5/profile.hpp"

namespace tzr::media_insights::v4 {

inline constexpr v3_to_v5::Profile kProfile = [] {
  v3_to_v5::Profile profile = v5::kProfile;
  profile.scripts.compute_insights = "media_insights/v4/compute_insights.py";
  return profile;
}();

}  // namespace tzr::media_insights::v4
