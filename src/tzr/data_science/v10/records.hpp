#pragma once
// The room, configuration and commit documents of data science v10: v9's
// shapes and node model under v10's names (the names show in reader errors).

#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v10 {

using v9::AddComputationCommitV9;
using v9::DataScienceCommitKindV9;
using v9::shared::NodeV9;

using DataScienceDataRoomConfigurationV10 =
    v9::BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV10">;
using DataScienceCommitV10 = v9::BasicDataScienceCommitV9<"DataScienceCommitV10">;
using InteractiveDataScienceDataRoomV10 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV10", DataScienceDataRoomConfigurationV10, DataScienceCommitV10>;
using DataScienceDataRoomV10 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV10",
                                        DataScienceDataRoomConfigurationV10,
                                        InteractiveDataScienceDataRoomV10>;

}  // namespace tzr::data_science::v10
