#pragma once
// The room, configuration and commit documents of data science v8: v7's
// documents with the force-Spark key after the sixteen. Rooms from v9 on
// keep the seventeen keys over their own node model, so the configuration is
// a template here.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/configuration_keys.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v7/records.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v8 {

using data_science::shared::Participant;
using v6::shared::NodeV6;
using v7::AddComputationCommitV6;
using v7::DataScienceCommitKindV6;

// The switch v8 adds after v7's keys; left out, it reads as false.
struct ForceSparkValidation {
  bool enable_force_spark_validation = false;

  bool operator==(const ForceSparkValidation&) const = default;
  static constexpr auto json_fields() {
    return std::make_tuple(json::defaulted("enableForceSparkValidation",
                                           &ForceSparkValidation::enable_force_spark_validation));
  }
};
using ConfigurationKeysV8 = data_science::shared::AddedKeys<v6::ConfigurationKeysV6, ForceSparkValidation>;

// Seventeen fields; only the last may be left out (it reads as false), and an
// absent secret id is written as null. Of the flags, "enableDevelopment" and
// "enableForceSparkValidation" reach a compile; the others are carried.
template <FixedName Name, class NodeT>
using BasicDataRoomConfigurationV8 =
    data_science::shared::BasicConfiguration<Name, NodeT, ConfigurationKeysV8>;

using DataScienceDataRoomConfigurationV8 =
    BasicDataRoomConfigurationV8<"DataScienceDataRoomConfigurationV8", NodeV6>;
using DataScienceCommitV8 = v6::BasicDataScienceCommitV6<"DataScienceCommitV8">;
using InteractiveDataScienceDataRoomV8 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV8", DataScienceDataRoomConfigurationV8, DataScienceCommitV8>;
using DataScienceDataRoomV8 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV8", DataScienceDataRoomConfigurationV8,
                                        InteractiveDataScienceDataRoomV8>;

}  // namespace tzr::data_science::v8
