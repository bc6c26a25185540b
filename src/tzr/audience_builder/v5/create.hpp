#pragma once
// A new audience builder room of compute version v5: the v6 creation, with a
// v5 compute record.

#include "tzr/audience_builder/v5/records.hpp"
#include "tzr/audience_builder/v6/create.hpp"

namespace tzr::audience_builder::v5 {

using v6::CreatedAbMediaRoom;

CreatedAbMediaRoom<AbMediaComputeV5> create_wrapper(CreateAbMediaV5 form);

}  // namespace tzr::audience_builder::v5
