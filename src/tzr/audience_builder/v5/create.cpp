/*
 * Creates v5 rooms through v6::create_room, passing no CreatedAs where v4 passes V3.
 */
#include "tzr/audience_builder/v5/create.hpp"

namespace tzr::audience_builder::v5 {

CreatedAbMediaRoom<AbMediaComputeV5> create_wrapper(CreateAbMediaV5 form) {
  return v6::create_room<AbMediaComputeV5>(std::move(form));
}

}  // namespace tzr::audience_builder::v5
