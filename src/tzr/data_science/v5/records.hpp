#pragma once
// The room, configuration and commit documents of data science v5, over the
// V2 node model: v4's fourteen keys and "enableAllowEmptyFilesInValidation";
// commits carry the v2 commit kind.

#include <tuple>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v2/records.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v5 {

using v2::DataScienceCommitKindV2;
using v2::NodeV2;

// Fifteen fields: v2's thirteen, then the two flags, all required but the
// secret id (absent or null: none, written as null). Only "enableDevelopment"
// of the flags reaches a compile.
struct DataScienceDataRoomConfigurationV5 : v2::DataScienceDataRoomConfigurationV2 {
  bool enable_safe_python_worker_stacktrace = false;
  bool enable_allow_empty_files_in_validation = false;

  bool operator==(const DataScienceDataRoomConfigurationV5&) const = default;
  static constexpr auto json_schema() {
    using S = DataScienceDataRoomConfigurationV5;
    return std::apply(
               [](auto... fields) {
                 return json::record<S>("DataScienceDataRoomConfigurationV5", fields...,
                                        json::field("enableSafePythonWorkerStacktrace",
                                                    &S::enable_safe_python_worker_stacktrace),
                                        json::field("enableAllowEmptyFilesInValidation",
                                                    &S::enable_allow_empty_files_in_validation));
               },
               v2::DataScienceDataRoomConfigurationV2::json_fields())
        .members(15);
  }
};

using DataScienceCommitV5 =
    data_science::shared::BasicDataScienceCommit<"DataScienceCommitV5", DataScienceCommitKindV2>;
using InteractiveDataScienceDataRoomV5 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV5", DataScienceDataRoomConfigurationV5, DataScienceCommitV5>;
using DataScienceDataRoomV5 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV5", DataScienceDataRoomConfigurationV5,
                                        InteractiveDataScienceDataRoomV5>;

}  // namespace tzr::data_science::v5
