#pragma once
// The room, configuration and commit documents of data science v9, over the
// V9 node model. Versions v10 to v13 have the same shapes under their own
// names (the names show in reader errors), so the documents are templates
// here; every version's commit uses the v9 commit kind.

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/v8/records.hpp"
#include "tzr/data_science/node_models/v9_to_v13/model.hpp"
#include "tzr/elements/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v9 {

using data_science::shared::Participant;
using shared::NodeV9;

// v8's seventeen keys over the V9 node model; only the last may be left out
// (it reads as false), and an absent secret id is written as null.
template <FixedName Name>
using BasicDataRoomConfigurationV9 = v8::BasicDataRoomConfigurationV8<Name, NodeV9>;

using AddComputationCommitV9 =
    data_science::shared::BasicAddComputationCommit<"AddComputationCommitV9", NodeV9>;
using DataScienceCommitKindV9 =
    data_science::shared::BasicCommitKind<"DataScienceCommitKindV9", AddComputationCommitV9>;

// The commit of one version from v9 on; the name shows in reader errors.
template <FixedName Name>
using BasicDataScienceCommitV9 =
    data_science::shared::BasicDataScienceCommit<Name, DataScienceCommitKindV9>;

using DataScienceDataRoomConfigurationV9 =
    BasicDataRoomConfigurationV9<"DataScienceDataRoomConfigurationV9">;
using DataScienceCommitV9 = BasicDataScienceCommitV9<"DataScienceCommitV9">;
using InteractiveDataScienceDataRoomV9 = data_science::shared::BasicInteractiveDataRoom<
    "InteractiveDataScienceDataRoomV9", DataScienceDataRoomConfigurationV9, DataScienceCommitV9>;
using DataScienceDataRoomV9 =
    data_science::shared::BasicDataRoom<"DataScienceDataRoomV9", DataScienceDataRoomConfigurationV9,
                                        InteractiveDataScienceDataRoomV9>;

// The documents of a version after v9: v9's shapes under names ending in the
// version's suffix, "V13" giving "DataScienceDataRoomV13" and so on.
template <FixedName Suffix>
struct SuccessorDocuments {
  using Configuration =
      BasicDataRoomConfigurationV9<joined_name<"DataScienceDataRoomConfiguration", Suffix>>;
  using Commit = BasicDataScienceCommitV9<joined_name<"DataScienceCommit", Suffix>>;
  using Interactive = data_science::shared::BasicInteractiveDataRoom<
      joined_name<"InteractiveDataScienceDataRoom", Suffix>, Configuration, Commit>;
  using Room = data_science::shared::BasicDataRoom<joined_name<"DataScienceDataRoom", Suffix>,
                                                   Configuration, Interactive>;
};

}  // namespace tzr::data_science::v9
