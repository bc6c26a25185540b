/*
 * Compiles v5 rooms by carrying the stored record over to the v6 record type and running the v6
 * node builders under a v5 profile.
 */
#include "tzr/audience_builder/v5/compile.hpp"

#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/validation/v10/validation.hpp"

namespace tzr::audience_builder::v5 {

namespace {
// Differs from the v6 profile in the validation generation alone, v10 instead of v11. Package and
// run scripts are the ones v6 uses, so editing either changes v5 rooms too.
constexpr v6::Profile kProfile{
    .add_nodes_for_validation = validation::v10::add_nodes_for_validation,
    .package = "media/vx_media_dcr_audience_builder.tar.gz",
    .scripts = &v6::kRunScripts};
}  // namespace

proto::data_room::DataRoom compile(const AbMediaComputeV5& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  return v6::compile_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute), features,
                                  consumes, kProfile);
}

proto::EncodedBytes compile_encoded(const AbMediaComputeV5& compute,
                                    const std::vector<std::string>& features,
                                    const media::ConsumerRequirements& consumes) {
  return v6::compile_encoded_with_profile(media::carry_over<v6::AbMediaComputeV6>(compute),
                                          features, consumes, kProfile);
}

}  // namespace tzr::audience_builder::v5
