#pragma once
// Data science rooms and commits of version v8, over the V6 node model with
// the v8 node compiler, and the step from v7 into them (upgrade.cpp).

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v7/data_room.hpp"
#include "tzr/data_science/v8/records.hpp"
#include "tzr/data_science/v8/node_compiler.hpp"

namespace tzr::data_science::v8 {

using NodeModelV8 = v6::NodeModelOver<shared::V8_NODE_COMPILER>;

// v8 as the front serves it (versions.hpp).
struct Version
    : data_science::shared::PinnedVersion<NodeModelV8, DataScienceDataRoomV8, DataScienceCommitV8> {
  // Every value carries over; the force-Spark switch starts off.
  static DataScienceDataRoomV8 upgrade(v7::DataScienceDataRoomV7 room);
};
using CommitCompileContextV8 = Version::Context;

}  // namespace tzr::data_science::v8
