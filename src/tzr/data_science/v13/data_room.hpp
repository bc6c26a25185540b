#pragma once
// Data science rooms and commits of version v13, the latest: the V9 node
// model lowered by the v13 node compiler, commits chained by history pins.

#include "tzr/data_science/v12/data_room.hpp"
#include "tzr/data_science/v13/records.hpp"
#include "tzr/data_science/v13/node_compiler.hpp"
#include "tzr/data_science/v9/successors.hpp"

namespace tzr::data_science::v13 {

// v13 as the front serves it (versions.hpp), with the step from v12.
struct Version
    : v9::SuccessorVersion<"V13", &shared::add_node_configuration_elements, v12::Version> {};
using CommitCompileContextV13 = Version::Context;

}  // namespace tzr::data_science::v13
