#pragma once
// The room, configuration and commit documents of data science v11: v9's
// shapes and node model under v11's names (the names show in reader errors).

#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v11 {

using v9::AddComputationCommitV9;
using v9::DataScienceCommitKindV9;
using v9::shared::NodeV9;

using DataScienceDataRoomConfigurationV11 =
    v9::BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV11">;
using DataScienceCommitV11 = v9::BasicDataScienceCommitV9<"DataScienceCommitV11">;
using InteractiveDataScienceDataRoomV11 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV11", DataScienceDataRoomConfigurationV11, DataScienceCommitV11>;
using DataScienceDataRoomV11 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV11",
                                        DataScienceDataRoomConfigurationV11,
                                        InteractiveDataScienceDataRoomV11>;

}  // namespace tzr::data_science::v11
