#pragma once
// Data science rooms and commits of version v12: the V9 node model lowered by
// the v12 node compiler, commits chained by history pins.

#include "tzr/data_science/v11/data_room.hpp"
#include "tzr/data_science/v12/node_compiler.hpp"
#include "tzr/data_science/v9/successors.hpp"

namespace tzr::data_science::v12 {

// v12 as the front serves it (versions.hpp), with the step from v11.
struct Version
    : v9::SuccessorVersion<"V12", &shared::add_node_configuration_elements, v11::Version> {};
using CommitCompileContextV12 = Version::Context;

}  // namespace tzr::data_science::v12
