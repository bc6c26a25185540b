#pragma once
// Data science rooms and commits of version v12: the V9 node model lowered by
// the v12 node compiler, commits chained by history pins.

#include <utility>

#include "tzr/data_science/v12/records.hpp"
#include "tzr/data_science/v12/shared/node_compiler.hpp"
#include "tzr/data_science/v11/data_room.hpp"
#include "tzr/data_science/v9/renamed.hpp"

namespace tzr::data_science::v12 {

using NodeModelV12 = v9::NodeModelOver<&shared::add_node_configuration_elements>;

// v12 as the front serves it (versions.hpp), with the step from v11.
struct Version : data_science::shared::PinnedVersion<NodeModelV12, DataScienceDataRoomV12,
                                                     DataScienceCommitV12> {
  // Every field carries over as it is. Never fails.
  static DataScienceDataRoomV12 upgrade(v11::DataScienceDataRoomV11 room) {
    return v9::renamed_room<DataScienceDataRoomV12>(std::move(room));
  }
};
using CommitCompileContextV12 = Version::Context;

}  // namespace tzr::data_science::v12
