#pragma once
// Data science rooms and commits of version v5: the V2 node model compiled
// with v5's node settings, commits chained by history pins; and the upgrade
// of v4 rooms into them.

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v4/data_room.hpp"
#include "tzr/data_science/v5/profile.hpp"
#include "tzr/data_science/v5/records.hpp"

namespace tzr::data_science::v5 {

namespace ds = data_science::shared;

// v5 as the front serves it (versions.hpp).
struct Version : ds::PinnedVersion<NodeModelV5, DataScienceDataRoomV5, DataScienceCommitV5> {
  // Every value carries over; "enableAllowEmptyFilesInValidation" starts off.
  // Never fails.
  static DataScienceDataRoomV5 upgrade(v4::DataScienceDataRoomV4 room);
};
using CommitCompileContextV5 = Version::Context;

}  // namespace tzr::data_science::v5
