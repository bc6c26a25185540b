/*
 * Turns a v0 room into a v1 room, consuming it: the configuration and each commit's contents pass
 * through unchanged under v1's types.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include "tzr/data_science/v1/data_room.hpp"

namespace tzr::data_science::v1 {

DataScienceDataRoomV1 Version::upgrade(v0::DataScienceDataRoomV0 room) {
  return shared::upgrade_room<DataScienceDataRoomV1>(
      std::move(room), shared::unchanged, [](v0::DataScienceCommitV0 commit) {
        return shared::upgrade_commit<DataScienceCommitV1>(std::move(commit), shared::unchanged);
      });
}

}  // namespace tzr::data_science::v1
