#pragma once
// Data science rooms and commits of version v3, over the V2 node model with
// v3's node settings, and the upgrade of v2 rooms into them.

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v2/data_room.hpp"
#include "tzr/data_science/v3/profile.hpp"
#include "tzr/data_science/v3/records.hpp"

namespace tzr::data_science::v3 {

// v3 as the front serves it (versions.hpp).
struct Version : shared::PinnedVersion<NodeModelV3, DataScienceDataRoomV3, DataScienceCommitV3> {
  // Everything carries over; the stack-trace flag starts off. Never fails.
  static DataScienceDataRoomV3 upgrade(v2::DataScienceDataRoomV2 room);
};
using CommitCompileContextV3 = Version::Context;

}  // namespace tzr::data_science::v3
