#pragma once
// Data science rooms and commits of version v1: commits are chained by
// history pins (see shared/history.hpp), over the v0/v1 node model.

#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/history.hpp"
#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v0/data_room.hpp"
#include "tzr/data_science/v1/profile.hpp"

namespace tzr::data_science::v1 {

using shared::DataScienceDataRoomConfiguration;
using DataScienceCommitV1 = shared::BasicDataScienceCommit<"DataScienceCommitV1">;

using InteractiveDataScienceDataRoomV1 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV1",
                                     DataScienceDataRoomConfiguration, DataScienceCommitV1>;

using DataScienceDataRoomV1 =
    shared::BasicDataRoom<"DataScienceDataRoomV1", DataScienceDataRoomConfiguration,
                          InteractiveDataScienceDataRoomV1>;

// v1 as the front serves it (versions.hpp): the compiles of rooms whose
// commits are chained by history pins, and the step from v0 (upgrade.cpp).
struct Version : shared::PinnedVersion<NodeModelV1, DataScienceDataRoomV1, DataScienceCommitV1> {
  // Commits are kept as they are; automatic merging starts off. Never fails.
  static DataScienceDataRoomV1 upgrade(v0::DataScienceDataRoomV0 room);
};

using CommitCompileContextV1 = Version::Context;

}  // namespace tzr::data_science::v1
