#include "tzr/audience_builder/v0/version.hpp"

namespace tzr::audience_builder::v0 {

media::CreatedRoom<AbMediaComputeV0> create_wrapper(CreateAbMediaV0 form) {
  return v6::create_room<AbMediaComputeV0>(std::move(form), v6::CreatedAs::V1);
}

}  // namespace tzr::audience_builder::v0
