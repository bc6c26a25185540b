/*
 * Turns a v4 room into a v5 room through the shared room upgrade, whose converters ask for values
 * to be carried unchanged. The switch v5 adds has no v4 source, so it rests on its default, false.
 */
#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>

#include "tzr/data_science/v5/data_room.hpp"

namespace tzr::data_science::v5 {

DataScienceDataRoomV5 Version::upgrade(v4::DataScienceDataRoomV4 room) {
  return ds::upgrade_room<DataScienceDataRoomV5>(
      std::move(room),
      [](v4::DataScienceDataRoomConfigurationV4 configuration) {
        return ds::carry_configuration<DataScienceDataRoomConfigurationV5>(std::move(configuration),
                                                                           ds::unchanged);
      },
      [](v4::DataScienceCommitV4 commit) {
        return ds::upgrade_commit<DataScienceCommitV5>(std::move(commit), ds::unchanged);
      });
}

}  // namespace tzr::data_science::v5
