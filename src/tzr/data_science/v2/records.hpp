#pragma once
// The room, configuration and commit documents of data science v2, over the
// V2 node model; only the configuration is a new record.

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tzr/data_science/node_models/v2_to_v5/model.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/shared/records.hpp"

namespace tzr::data_science::v2 {


using AddComputationCommitV2 = shared::BasicAddComputationCommit<"AddComputationCommitV2", NodeV2>;
using DataScienceCommitKindV2 =
    shared::BasicCommitKind<"DataScienceCommitKindV2", AddComputationCommitV2>;
using DataScienceCommitV2 =
    shared::BasicDataScienceCommit<"DataScienceCommitV2", DataScienceCommitKindV2>;

// The four worker switches v2 adds after the nine keys.
struct WorkerSwitches {
  bool enable_serverside_wasm_validation = false;
  bool enable_test_datasets = false;
  bool enable_post_worker = false;
  bool enable_sqlite_worker = false;

  bool operator==(const WorkerSwitches&) const = default;
  static constexpr auto json_fields() {
    using S = WorkerSwitches;
    return std::make_tuple(
        json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
        json::field("enableTestDatasets", &S::enable_test_datasets),
        json::field("enablePostWorker", &S::enable_post_worker),
        json::field("enableSqliteWorker", &S::enable_sqlite_worker));
  }
};
using ConfigurationKeysV2 = shared::KeyGroups<WorkerSwitches>;

// Thirteen fields, all required but the secret id (absent reads as none,
// written as null).
using DataScienceDataRoomConfigurationV2 =
    shared::BasicConfiguration<"DataScienceDataRoomConfigurationV2", NodeV2, ConfigurationKeysV2>;

using InteractiveDataScienceDataRoomV2 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV2",
                                     DataScienceDataRoomConfigurationV2, DataScienceCommitV2>;
using DataScienceDataRoomV2 =
    shared::BasicDataRoom<"DataScienceDataRoomV2", DataScienceDataRoomConfigurationV2,
                          InteractiveDataScienceDataRoomV2>;

}  // namespace tzr::data_science::v2
