// The v2 room: the compiler shared with v0 to v2, with this version's
// profile.

#include "tzr/media_insights/v2/profile.hpp"
#include "tzr/media_insights/v2/version.hpp"

namespace tzr::media_insights::v2 {

proto::data_room::DataRoom compile(const MediaInsightsComputeV2& compute,
                                   std::vector<std::string> features,
                                   media::ConsumerRequirements consumes) {
  return v0_to_v2::compile(compute, std::move(features), std::move(consumes),
                           kProfile);
}

proto::EncodedBytes compile_encoded(const MediaInsightsComputeV2& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v0_to_v2::compile_encoded(compute, features, consumes, kProfile);
}

}  // namespace tzr::media_insights::v2
