#pragma once
// Data science rooms and commits of version v11: the V9 node model lowered by
// the v11 node compiler, commits chained by history pins.

#include "tzr/data_science/v10/data_room.hpp"
#include "tzr/data_science/v11/node_compiler.hpp"
#include "tzr/data_science/v9/successors.hpp"

namespace tzr::data_science::v11 {

// v11 as the front serves it (versions.hpp), with the step from v10.
struct Version
    : v9::SuccessorVersion<"V11", &shared::add_node_configuration_elements, v10::Version> {};
using CommitCompileContextV11 = Version::Context;

}  // namespace tzr::data_science::v11
