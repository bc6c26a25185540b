#include "tzr/audience_builder/v5/compile.hpp"

#include "tzr/audience_builder/v6/compiler.hpp"
#include "tzr/validation/v10/validation.hpp"

namespace tzr::audience_builder::v5 {

proto::data_room::DataRoom compile(const AbMediaComputeV5& compute,
                                   const std::vector<std::string>& features,
                                   const media::ConsumerRequirements& consumes) {
  return v6::compile_with_validation(media::carry_over<v6::AbMediaComputeV6>(compute), features,
                                     consumes, validation::v10::add_nodes_for_validation);
}

}  // namespace tzr::audience_builder::v5
