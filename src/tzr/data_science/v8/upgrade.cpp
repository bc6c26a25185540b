/*
 * Carries a v7 room into v8 through the shared room upgrade, which gets one callback for the
 * configuration and one for a commit. Both pass ds::unchanged, so nodes and commit contents need
 * no conversion between these versions.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>

#include "tzr/data_science/v8/data_room.hpp"

namespace tzr::data_science::v8 {

DataScienceDataRoomV8 Version::upgrade(v7::DataScienceDataRoomV7 room) {
  namespace ds = data_science::shared;
  return ds::upgrade_room<DataScienceDataRoomV8>(
      std::move(room),
      [](v7::DataScienceDataRoomConfigurationV7 configuration) {
        return ds::carry_configuration<DataScienceDataRoomConfigurationV8>(std::move(configuration),
                                                                           ds::unchanged);
      },
      [](v7::DataScienceCommitV7 commit) {
        return ds::upgrade_commit<DataScienceCommitV8>(std::move(commit), ds::unchanged);
      });
}

}  // namespace tzr::data_science::v8
