#pragma once
// Data science rooms and commits of version v7, over the V6 node model with
// the v7 node compiler, and the step from v6 into them (upgrade.cpp).

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v6/data_room.hpp"
#include "tzr/data_science/v7/records.hpp"
#include "tzr/data_science/v7/node_compiler.hpp"

namespace tzr::data_science::v7 {

using NodeModelV7 = v6::NodeModelOver<shared::V7_NODE_COMPILER>;

// v7 as the front serves it (versions.hpp).
struct Version
    : data_science::shared::PinnedVersion<NodeModelV7, DataScienceDataRoomV7, DataScienceCommitV7> {
  // Every value carries over. Never fails.
  static DataScienceDataRoomV7 upgrade(v6::DataScienceDataRoomV6 room);
};
using CommitCompileContextV7 = Version::Context;

}  // namespace tzr::data_science::v7
