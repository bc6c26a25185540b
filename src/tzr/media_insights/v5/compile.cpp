// The v5 room: the compiler shared with v3 and v4, with this version's
// profile.

#include "tzr/media_insights/v5/profile.hpp"
#include "tzr/media_insights/v5/version.hpp"

namespace tzr::media_insights::v5 {

proto::data_room::DataRoom compile(const MediaInsightsComputeV5& compute,
                                   std::vector<std::string> features,
                                   media::ConsumerRequirements consumes) {
  return v3_to_v5::compile(compute, std::move(features), std::move(consumes), kProfile);
}

proto::EncodedBytes compile_encoded(const MediaInsightsComputeV5& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v3_to_v5::compile_encoded(compute, features, consumes, kProfile);
}

}  // namespace tzr::media_insights::v5
