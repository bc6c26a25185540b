#pragma once
// Data science rooms and commits of version v7, over the V6 node model, and
// the step from v6 into them.

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v6/records.hpp"
#include "tzr/data_science/v7/records.hpp"
#include "tzr/data_science/v7/shared/node_compiler.hpp"

namespace tzr::data_science::v7 {

using NodeModelV7 = shared::NodeModelOver<&shared::add_node_configuration_elements>;

// v7 as the front serves it (versions.hpp).
struct Version
    : data_science::shared::PinnedVersion<NodeModelV7, DataScienceDataRoomV7, DataScienceCommitV7> {
  // The sixteen values of the configuration, the commits and the automerge
  // switch carry over unchanged (upgrade.cpp). Never fails.
  static DataScienceDataRoomV7 upgrade(v6::DataScienceDataRoomV6 room);
};
using CommitCompileContextV7 = Version::Context;

}  // namespace tzr::data_science::v7
