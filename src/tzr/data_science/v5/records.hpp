#pragma once
// The room, configuration and commit documents of data science v5, over the
// V2 node model: v4's fourteen keys and "enableAllowEmptyFilesInValidation";
// commits carry the v2 commit kind.

#include <tuple>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/v3/records.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v5 {

using v2::DataScienceCommitKindV2;
using v2::NodeV2;

// The switch v5 adds after v4's keys.
struct AllowEmptyFilesInValidation {
  bool enable_allow_empty_files_in_validation = false;

  bool operator==(const AllowEmptyFilesInValidation&) const = default;
  static constexpr auto json_fields() {
    return std::make_tuple(
        json::field("enableAllowEmptyFilesInValidation",
                    &AllowEmptyFilesInValidation::enable_allow_empty_files_in_validation));
  }
};
using ConfigurationKeysV5 = shared::AddedKeys<v3::ConfigurationKeysV3, AllowEmptyFilesInValidation>;

// Fifteen fields, all required but the secret id (absent or null: none,
// written as null). Only "enableDevelopment" of the flags reaches a compile.
using DataScienceDataRoomConfigurationV5 =
    shared::BasicConfiguration<"DataScienceDataRoomConfigurationV5", NodeV2, ConfigurationKeysV5>;

using DataScienceCommitV5 =
    data_science::shared::BasicDataScienceCommit<"DataScienceCommitV5", DataScienceCommitKindV2>;
using InteractiveDataScienceDataRoomV5 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV5", DataScienceDataRoomConfigurationV5, DataScienceCommitV5>;
using DataScienceDataRoomV5 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV5", DataScienceDataRoomConfigurationV5,
                                        InteractiveDataScienceDataRoomV5>;

}  // namespace tzr::data_science::v5
