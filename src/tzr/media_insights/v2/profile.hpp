#pragma once
// A v2 room ships what a v1 room ships, with the data partner role and the
// advertiser's audience download and its script.

#include "tzr/media_insights/v1/profile.hpp"

namespace tzr::media_insights::v2 {

inline constexpr v0_to_v2::Profile kProfile = [] {
  v0_to_v2::Profile profile = v1::kProfile;
  profile.scripts.get_audience_user_list_for_advertiser =
      "media_insights/v0_to_v2/get_audience_user_list_for_advertiser.py";
  profile.data_partners = true;
  return profile;
}();

}  // namespace tzr::media_insights::v2
