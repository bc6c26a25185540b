// The v3 room: the compiler shared with v3 to v5, with this version's
// profile. The compiler reads the record in the v5 key table, which has the
// same keys: the record is carried over into it.

#include "tzr/media_insights/v3/profile.hpp"
#include "tzr/media_insights/v3/version.hpp"

namespace tzr::media_insights::v3 {

proto::data_room::DataRoom compile(const MediaInsightsComputeV3& compute,
                                   std::vector<std::string> features,
                                   media::ConsumerRequirements consumes) {
  return v3_to_v5::compile(media::carry_over<v3_to_v5::Record>(compute), std::move(features),
                           std::move(consumes), kProfile);
}

proto::EncodedBytes compile_encoded(const MediaInsightsComputeV3& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v3_to_v5::compile_encoded(media::carry_over<v3_to_v5::Record>(compute), features, consumes, kProfile);
}

}  // namespace tzr::media_insights::v3
