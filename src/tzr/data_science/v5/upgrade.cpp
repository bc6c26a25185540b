#include "tzr/data_science/shared/upgrade.hpp"

#include <utility>

#include "tzr/data_science/v5/data_room.hpp"

namespace tzr::data_science::v5 {

DataScienceDataRoomV5 Version::upgrade(v4::DataScienceDataRoomV4 room) {
  return ds::upgrade_room<DataScienceDataRoomV5>(
      std::move(room),
      [](v4::DataScienceDataRoomConfigurationV4 configuration) {
        const bool stacktrace = configuration.enable_safe_python_worker_stacktrace;
        return DataScienceDataRoomConfigurationV5{
            std::move(static_cast<v2::DataScienceDataRoomConfigurationV2&>(configuration)),
            stacktrace, false};
      },
      [](v4::DataScienceCommitV4 commit) {
        return ds::upgrade_commit<DataScienceCommitV5>(std::move(commit), ds::unchanged);
      });
}

}  // namespace tzr::data_science::v5
