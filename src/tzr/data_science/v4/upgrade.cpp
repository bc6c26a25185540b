/*
 * Turns a v3 room into a v4 room by giving the shared room upgrade one converter for the
 * configuration and one for a commit; both pass shared::unchanged, so what differs is the document
 * types.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include "tzr/data_science/v4/data_room.hpp"

namespace tzr::data_science::v4 {

DataScienceDataRoomV4 Version::upgrade(v3::DataScienceDataRoomV3 room) {
  return shared::upgrade_room<DataScienceDataRoomV4>(
      std::move(room),
      [](v3::DataScienceDataRoomConfigurationV3 configuration) {
        return shared::carry_configuration<DataScienceDataRoomConfigurationV4>(
            std::move(configuration), shared::unchanged);
      },
      [](v3::DataScienceCommitV3 commit) {
        return shared::upgrade_commit<DataScienceCommitV4>(std::move(commit), shared::unchanged);
      });
}

}  // namespace tzr::data_science::v4
