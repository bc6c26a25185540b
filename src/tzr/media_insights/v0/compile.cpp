// The v0 room: the compiler shared with v0 to v2, with this version's
// profile. The compiler reads the record in the v2 key table:
// it is carried over into it, with no data partners.

#include "tzr/media_insights/v0/profile.hpp"
#include "tzr/media_insights/v0/version.hpp"

namespace tzr::media_insights::v0 {

proto::data_room::DataRoom compile(const MediaInsightsComputeV0& compute,
                                   std::vector<std::string> features,
                                   media::ConsumerRequirements consumes) {
  return v0_to_v2::compile(media::carry_over<v0_to_v2::Record>(compute), std::move(features), std::move(consumes),
                           kProfile);
}

proto::EncodedBytes compile_encoded(const MediaInsightsComputeV0& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v0_to_v2::compile_encoded(media::carry_over<v0_to_v2::Record>(compute), features, consumes, kProfile);
}

}  // namespace tzr::media_insights::v0
