#pragma once
// Data science v1 changes how commits are chained, not how nodes compile: its
// node settings are v0's.

#include "tzr/data_science/v0/profile.hpp"

namespace tzr::data_science::v1 {

using v0::profile;
using NodeModelV1 = v0::NodeModelV0;

}  // namespace tzr::data_science::v1
