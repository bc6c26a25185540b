/*
 * Turns a v2 room into a v3 room by giving the shared room upgrade one converter for the
 * configuration and one for a commit; both pass shared::unchanged, as this step has no conversion
 * of its own.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include "tzr/data_science/v3/data_room.hpp"

namespace tzr::data_science::v3 {

DataScienceDataRoomV3 Version::upgrade(v2::DataScienceDataRoomV2 room) {
  return shared::upgrade_room<DataScienceDataRoomV3>(
      std::move(room),
      [](DataScienceDataRoomConfigurationV2 configuration) {
        return shared::carry_configuration<DataScienceDataRoomConfigurationV3>(
            std::move(configuration), shared::unchanged);
      },
      [](v2::DataScienceCommitV2 commit) {
        return shared::upgrade_commit<DataScienceCommitV3>(std::move(commit), shared::unchanged);
      });
}

}  // namespace tzr::data_science::v3
