/*
 * Ties compute version v1 to code shared with other versions: rooms are created by the v6 form
 * handling, marked as V1, and compiled by the v0_to_v1 graph with this version's own profile.
 */
#include "tzr/audience_builder/v1/version.hpp"

#include "tzr/audience_builder/v0_to_v1/compiler.hpp"

namespace tzr::audience_builder::v1 {

namespace {

// Both compile functions pass this one profile, so the in-memory room and the encoded one use the
// same scripts.
constexpr v0_to_v1::Profile kProfile = v0_to_v1::profile_in("audience_builder/v1/");

}  // namespace

media::CreatedRoom<AbMediaComputeV1> create_wrapper(CreateAbMediaV1 form) {
  return v6::create_room<AbMediaComputeV1>(std::move(form), v6::CreatedAs::V1);
}

proto::data_room::DataRoom compile(const AbMediaComputeV1& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile(compute, features, consumes, kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV1& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v0_to_v1::compile_encoded(compute, features, consumes, kProfile);
}

}  // namespace tzr::audience_builder::v1
