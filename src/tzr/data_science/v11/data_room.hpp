#pragma once
// Data science rooms and commits of version v11: the V9 node model lowered by
// the v11 node compiler, commits chained by history pins.

#include <utility>

#include "tzr/data_science/v11/records.hpp"
#include "tzr/data_science/v11/shared/node_compiler.hpp"
#include "tzr/data_science/v10/data_room.hpp"
#include "tzr/data_science/v9/renamed.hpp"

namespace tzr::data_science::v11 {

using NodeModelV11 = v9::NodeModelOver<&shared::add_node_configuration_elements>;

// v11 as the front serves it (versions.hpp), with the step from v10.
struct Version : data_science::shared::PinnedVersion<NodeModelV11, DataScienceDataRoomV11,
                                                     DataScienceCommitV11> {
  // Every field carries over as it is. Never fails.
  static DataScienceDataRoomV11 upgrade(v10::DataScienceDataRoomV10 room) {
    return v9::renamed_room<DataScienceDataRoomV11>(std::move(room));
  }
};
using CommitCompileContextV11 = Version::Context;

}  // namespace tzr::data_science::v11
