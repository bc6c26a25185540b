#pragma once
// Data science rooms and commits of version v13, the latest: the V9 node
// model lowered by the v13 node compiler, commits chained by history pins.

#include <utility>

#include "tzr/data_science/v12/data_room.hpp"
#include "tzr/data_science/v13/records.hpp"
#include "tzr/data_science/v13/shared/node_compiler.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/renamed.hpp"

namespace tzr::data_science::v13 {

using NodeModelV13 = v9::NodeModelOver<&shared::add_node_configuration_elements>;

// v13 as the front serves it (versions.hpp), with the step from v12.
struct Version : data_science::shared::PinnedVersion<NodeModelV13, DataScienceDataRoomV13,
                                                     DataScienceCommitV13> {
  // Every field carries over as it is. Never fails.
  static DataScienceDataRoomV13 upgrade(v12::DataScienceDataRoomV12 room) {
    return v9::renamed_room<DataScienceDataRoomV13>(std::move(room));
  }
};
using CommitCompileContextV13 = Version::Context;

}  // namespace tzr::data_science::v13
