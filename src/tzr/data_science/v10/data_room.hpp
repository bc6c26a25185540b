#pragma once
// Data science rooms and commits of version v10: v9's documents under v10's
// names, compiled exactly as v9 rooms are, with the V9 node compiler (which
// refuses to drop a table's invalid rows).

#include <utility>

#include "tzr/data_science/v10/records.hpp"
#include "tzr/data_science/v9/data_room.hpp"
#include "tzr/data_science/v9/renamed.hpp"

namespace tzr::data_science::v10 {

// v10 as the front serves it (versions.hpp), with the step from v9.
struct Version : data_science::shared::PinnedVersion<v9::NodeModelV9, DataScienceDataRoomV10,
                                                     DataScienceCommitV10> {
  // Every field carries over as it is. Never fails.
  static DataScienceDataRoomV10 upgrade(v9::DataScienceDataRoomV9 room) {
    return v9::renamed_room<DataScienceDataRoomV10>(std::move(room));
  }
};
using CommitCompileContextV10 = Version::Context;

}  // namespace tzr::data_science::v10
