#pragma once
// The room, configuration and commit documents of data science v8: v7's
// documents with the force-Spark key after the sixteen.

#include "tzr/data_science/v7/records.hpp"

namespace tzr::data_science::v8 {

using v6::shared::NodeV6;
using v7::AddComputationCommitV6;
using v7::DataScienceCommitKindV6;

using DataScienceDataRoomConfigurationV8 =
    v7::BasicDataRoomConfiguration<"DataScienceDataRoomConfigurationV8", NodeV6,
                                   v7::ForceSparkKey::Defaulted>;
using DataScienceCommitV8 = v7::BasicDataScienceCommitV6<"DataScienceCommitV8">;
using InteractiveDataScienceDataRoomV8 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV8", DataScienceDataRoomConfigurationV8, DataScienceCommitV8>;
using DataScienceDataRoomV8 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV8", DataScienceDataRoomConfigurationV8,
                                        InteractiveDataScienceDataRoomV8>;

}  // namespace tzr::data_science::v8
