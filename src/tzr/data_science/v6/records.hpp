#pragma once
// The room, configuration and commit documents of data science v6, over the
// V6 node model. v7 keeps the configuration's sixteen keys and v6 to v8 keep
// the commit's shape and kind, each under its own names (the names show in
// reader errors), so both are templates here.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/v5/records.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/node_models/v6_to_v8/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v6 {

using data_science::shared::Participant;
using shared::NodeV6;

// The switch v6 adds after v5's keys.
struct Airlock {
  bool enable_airlock = false;

  bool operator==(const Airlock&) const = default;
  static constexpr auto json_fields() {
    return std::make_tuple(json::field("enableAirlock", &Airlock::enable_airlock));
  }
};
using ConfigurationKeysV6 = data_science::shared::AddedKeys<v5::ConfigurationKeysV5, Airlock>;

// Sixteen fields over the V6 node model, all required but the secret id
// (absent or null: none, written as null). Only "enableDevelopment" of the
// flags reaches a compile.
template <FixedName Name>
using BasicDataRoomConfigurationV6 =
    data_science::shared::BasicConfiguration<Name, NodeV6, ConfigurationKeysV6>;

// The commit kind of v6 to v8: one node of the V6 model, its analysts and the
// enclave specifications the commit brings.
using AddComputationCommitV6 =
    data_science::shared::BasicAddComputationCommit<"AddComputationCommitV6", NodeV6>;
using DataScienceCommitKindV6 =
    data_science::shared::BasicCommitKind<"DataScienceCommitKindV6", AddComputationCommitV6>;

// The commit of one version from v6 to v8; the name shows in reader errors,
// the written form is the same for all three.
template <FixedName Name>
using BasicDataScienceCommitV6 =
    data_science::shared::BasicDataScienceCommit<Name, DataScienceCommitKindV6>;

using DataScienceDataRoomConfigurationV6 =
    BasicDataRoomConfigurationV6<"DataScienceDataRoomConfigurationV6">;
using DataScienceCommitV6 = BasicDataScienceCommitV6<"DataScienceCommitV6">;
using InteractiveDataScienceDataRoomV6 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV6", DataScienceDataRoomConfigurationV6, DataScienceCommitV6>;
using DataScienceDataRoomV6 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV6", DataScienceDataRoomConfigurationV6,
                                        InteractiveDataScienceDataRoomV6>;

}  // namespace tzr::data_science::v6
