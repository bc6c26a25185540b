#pragma once
// The room, configuration and commit documents of data science v13: v9's
// shapes and node model under v13's names.

#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v13 {

using v9::AddComputationCommitV9;
using v9::DataScienceCommitKindV9;
using v9::shared::NodeV9;

using DataScienceDataRoomConfigurationV13 =
    v9::BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV13">;
using DataScienceCommitV13 = v9::BasicDataScienceCommitV9<"DataScienceCommitV13">;
using InteractiveDataScienceDataRoomV13 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV13", DataScienceDataRoomConfigurationV13, DataScienceCommitV13>;
using DataScienceDataRoomV13 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV13",
                                        DataScienceDataRoomConfigurationV13,
                                        InteractiveDataScienceDataRoomV13>;

}  // namespace tzr::data_science::v13
