#pragma once
// Data science rooms and commits of version v2, over the V2 node model, and
// the upgrade of v1 rooms into them.

#include <vector>

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v1/data_room.hpp"
#include "tzr/data_science/v2/node_compiler.hpp"

namespace tzr::data_science::v2 {

// The step from v1 (upgrade.cpp): table leaves gain placeholder validations,
// the four new flags start off. Never fails.
NodeV2 upgrade(shared::Node node);
LeafNodeV2 upgrade(shared::LeafNode leaf);
DataScienceCommitV2 upgrade(v1::DataScienceCommitV1 commit);

// v2 as the front serves it (versions.hpp).
struct Version : shared::PinnedVersion<NodeModelV2, DataScienceDataRoomV2, DataScienceCommitV2> {
  static DataScienceDataRoomV2 upgrade(v1::DataScienceDataRoomV1 room);
};
using CommitCompileContextV2 = Version::Context;

}  // namespace tzr::data_science::v2
