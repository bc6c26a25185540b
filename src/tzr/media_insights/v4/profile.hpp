#pragma once
// A v4 room ships what a v5 room ships: the same Spark run scripts and
// script package over the compiler v3 to v5 share.

#include "tzr/media_insights/v5/profile.hpp"

namespace tzr::media_insights::v4 {

inline constexpr v3_to_v5::Profile kProfile = v5::kProfile;

}  // namespace tzr::media_insights::v4
