/*
 * Moves a v6 room into the v7 document types, configuration and commits alike, without converting
 * a node.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>

#include "tzr/data_science/v7/data_room.hpp"

namespace tzr::data_science::v7 {

DataScienceDataRoomV7 Version::upgrade(v6::DataScienceDataRoomV6 room) {
  namespace ds = data_science::shared;
  return ds::upgrade_room<DataScienceDataRoomV7>(
      std::move(room),
      [](v6::DataScienceDataRoomConfigurationV6 configuration) {
        // Both versions hold NodeV6, so nodes pass through as they are and no key is named for
        // resetting.
        return ds::carry_configuration<DataScienceDataRoomConfigurationV7>(std::move(configuration),
                                                                           ds::unchanged);
      },
      [](v6::DataScienceCommitV6 commit) {
        // The commit kind is DataScienceCommitKindV6 on both sides, so it too passes through.
        return ds::upgrade_commit<DataScienceCommitV7>(std::move(commit), ds::unchanged);
      });
}

}  // namespace tzr::data_science::v7
