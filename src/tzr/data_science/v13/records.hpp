#pragma once
// The room, configuration and commit documents of data science v13, the
// latest: v9's shapes and node model under v13's names.

#include "tzr/data_science/v9/records.hpp"

namespace tzr::data_science::v13 {

using v9::AddComputationCommitV9;
using v9::DataScienceCommitKindV9;
using v9::shared::NodeV9;

using DocumentsV13 = v9::SuccessorDocuments<"V13">;
using DataScienceDataRoomConfigurationV13 = DocumentsV13::Configuration;
using DataScienceCommitV13 = DocumentsV13::Commit;
using InteractiveDataScienceDataRoomV13 = DocumentsV13::Interactive;
using DataScienceDataRoomV13 = DocumentsV13::Room;

}  // namespace tzr::data_science::v13
