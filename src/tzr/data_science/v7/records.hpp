#pragma once
// The room, configuration and commit documents of data science v7: v6's
// shapes over the V6 node model under v7's names (the names show in reader
// errors).

#include <type_traits>
#include <utility>

#include "tzr/data_science/shared/upgrade.hpp"
#include "tzr/data_science/v6/records.hpp"

namespace tzr::data_science::v7 {

using v6::AddComputationCommitV6;
using v6::DataScienceCommitKindV6;
using v6::shared::NodeV6;

using DataScienceDataRoomConfigurationV7 =
    v6::BasicDataRoomConfigurationV6<"DataScienceDataRoomConfigurationV7">;
using DataScienceCommitV7 = v6::BasicDataScienceCommitV6<"DataScienceCommitV7">;
using InteractiveDataScienceDataRoomV7 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV7", DataScienceDataRoomConfigurationV7, DataScienceCommitV7>;
using DataScienceDataRoomV7 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV7", DataScienceDataRoomConfigurationV7,
                                        InteractiveDataScienceDataRoomV7>;


}  // namespace tzr::data_science::v7
