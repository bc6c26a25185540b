#include "tzr/audience_builder/v1/version.hpp"

namespace tzr::audience_builder::v1 {

media::CreatedRoom<AbMediaComputeV1> create_wrapper(CreateAbMediaV1 form) {
  return v6::create_room<AbMediaComputeV1>(std::move(form), v6::CreatedAs::V1);
}

}  // namespace tzr::audience_builder::v1
