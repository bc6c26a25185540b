#pragma once
// The room, configuration and commit documents of data science v3: v2's
// shapes with the key "enableSafePythonWorkerStacktrace" added at the end of
// the configuration. v4 has the same shapes under its own names (the names
// show in reader errors), so the configuration is a template here; commits
// of v2 to v5 share one kind.

#include <tuple>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v2/records.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v3 {

using v2::AddComputationCommitV2;
using v2::DataScienceCommitKindV2;
using v2::DataScienceDataRoomConfigurationV2;
using v2::NodeV2;

// The switch v3 adds after v2's keys.
struct SafePythonWorkerStacktrace {
  bool enable_safe_python_worker_stacktrace = false;

  bool operator==(const SafePythonWorkerStacktrace&) const = default;
  static constexpr auto json_fields() {
    return std::make_tuple(json::field("enableSafePythonWorkerStacktrace",
                                       &SafePythonWorkerStacktrace::enable_safe_python_worker_stacktrace));
  }
};
using ConfigurationKeysV3 = shared::AddedKeys<v2::ConfigurationKeysV2, SafePythonWorkerStacktrace>;

// Fourteen fields, all required but the secret id (absent reads as none,
// written as null).
template <FixedName Name>
using BasicDataRoomConfigurationV3 = shared::BasicConfiguration<Name, NodeV2, ConfigurationKeysV3>;

// The commit of one version from v2 to v5; the name shows in reader errors.
template <FixedName Name>
using BasicDataScienceCommitV3 = shared::BasicDataScienceCommit<Name, DataScienceCommitKindV2>;

using DataScienceDataRoomConfigurationV3 =
    BasicDataRoomConfigurationV3<"DataScienceDataRoomConfigurationV3">;
using DataScienceCommitV3 = BasicDataScienceCommitV3<"DataScienceCommitV3">;
using InteractiveDataScienceDataRoomV3 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV3",
                                     DataScienceDataRoomConfigurationV3, DataScienceCommitV3>;
using DataScienceDataRoomV3 =
    shared::BasicDataRoom<"DataScienceDataRoomV3", DataScienceDataRoomConfigurationV3,
                          InteractiveDataScienceDataRoomV3>;

}  // namespace tzr::data_science::v3
