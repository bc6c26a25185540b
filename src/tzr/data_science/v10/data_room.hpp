#pragma once
// Data science rooms and commits of version v10: v9's documents under v10's
// names, compiled exactly as v9 rooms are, with the V9 node compiler (which
// refuses to drop a table's invalid rows).

#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/successors.hpp"

namespace tzr::data_science::v10 {

// v10 as the front serves it (versions.hpp), with the step from v9.
struct Version
    : v9::SuccessorVersion<"V10", &v9::shared::add_node_configuration_elements, v9::Version> {};
using CommitCompileContextV10 = Version::Context;

}  // namespace tzr::data_science::v10
