/*
 * Serves compute v0 through the code of other versions. Creation runs v6's create_room with v0's
 * record type, and both compile functions carry the record over into the v1 record before calling
 * the v0_to_v1 compiler with kProfile.
 */
#include "tzr/audience_builder/v0/version.hpp"

#include "tzr/audience_builder/v0_to_v1/compiler.hpp"

namespace tzr::audience_builder::v0 {

namespace {

// The file name is appended directly, so the folder needs its trailing slash:
// "audience_builder/v0/" and "score_users.py" give "audience_builder/v0/score_users.py". The
// compiler class keeps a pointer to the profile, which this constant outlives.
constexpr v0_to_v1::Profile kProfile = v0_to_v1::profile_in("audience_builder/v0/");

}  // namespace

media::CreatedRoom<AbMediaComputeV0> create_wrapper(CreateAbMediaV0 form) {
  return v6::create_room<AbMediaComputeV0>(std::move(form), v6::CreatedAs::V1);
}

proto::data_room::DataRoom compile(const AbMediaComputeV0& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile(media::carry_over<v0_to_v1::Record>(compute), features, consumes,
                           kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV0& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile_encoded(media::carry_over<v0_to_v1::Record>(compute), features,
                                   consumes, kProfile);
}

}  // namespace tzr::audience_builder::v0
