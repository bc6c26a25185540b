#pragma once
// Data science rooms and commits of version v4: v3's documents under v4's
// names, compiled over the V2 node model with v4's node settings; and the
// upgrade of v3 rooms into them.

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v3/data_room.hpp"
#include "tzr/data_science/v4/profile.hpp"

namespace tzr::data_science::v4 {

using v3::AddComputationCommitV2;
using v3::DataScienceCommitKindV2;
using v3::NodeV2;

using DataScienceDataRoomConfigurationV4 =
    v3::BasicDataRoomConfigurationV3<"DataScienceDataRoomConfigurationV4">;
using DataScienceCommitV4 = v3::BasicDataScienceCommitV3<"DataScienceCommitV4">;
using InteractiveDataScienceDataRoomV4 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV4",
                                     DataScienceDataRoomConfigurationV4, DataScienceCommitV4>;
using DataScienceDataRoomV4 =
    shared::BasicDataRoom<"DataScienceDataRoomV4", DataScienceDataRoomConfigurationV4,
                          InteractiveDataScienceDataRoomV4>;

// v4 as the front serves it (versions.hpp).
struct Version : shared::PinnedVersion<NodeModelV4, DataScienceDataRoomV4, DataScienceCommitV4> {
  // Every value carries over unchanged. Never fails.
  static DataScienceDataRoomV4 upgrade(v3::DataScienceDataRoomV3 room);
};
using CommitCompileContextV4 = Version::Context;

}  // namespace tzr::data_science::v4
