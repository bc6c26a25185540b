#pragma once
// The room, configuration and commit documents of data science v12: v9's
// shapes and node model under v12's names (the names show in reader errors).

#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v12 {

using v9::AddComputationCommitV9;
using v9::DataScienceCommitKindV9;
using v9::shared::NodeV9;

using DataScienceDataRoomConfigurationV12 =
    v9::BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV12">;
using DataScienceCommitV12 = v9::BasicDataScienceCommitV9<"DataScienceCommitV12">;
using InteractiveDataScienceDataRoomV12 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV12", DataScienceDataRoomConfigurationV12, DataScienceCommitV12>;
using DataScienceDataRoomV12 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV12",
                                        DataScienceDataRoomConfigurationV12,
                                        InteractiveDataScienceDataRoomV12>;

}  // namespace tzr::data_science::v12
