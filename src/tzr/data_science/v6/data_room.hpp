#pragma once
// Data science rooms and commits of version v6, the first over the V6 node
// model. They compile as every version whose commits are chained by history
// pins (shared/history.hpp), with the V6 node compiler and permission
// builder; the step from v5 (upgrade.cpp) moves the nodes to the V6 model.

#include <type_traits>
#include <utility>
#include <vector>

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v5/records.hpp"
#include "tzr/data_science/v6/records.hpp"
#include "tzr/data_science/node_models/v6_to_v8/history.hpp"
#include "tzr/data_science/v6/node_compiler.hpp"
#include "tzr/data_science/node_models/v6_to_v8/permissions.hpp"

namespace tzr::data_science::v6 {

namespace ds = data_science::shared;

// The V6 node model as one version's compiler settings lower it. A
// configuration that carries a force-Spark switch hands it to its own nodes;
// a commit's node, and every node of a configuration without the switch,
// compile with it off.
template <const shared::NodeCompilerSettings& Settings>
struct NodeModelOver {
  using Node = NodeV6;
  static void add_node(const Node& node, ds::Elements& elements,
                       const ds::WorkerProtocols& protocols, const ds::NodeMapOf<Node>& nodes,
                       bool force_spark_validation = false) {
    shared::NodeCompilerSettings settings = Settings;
    settings.force_spark_validation = force_spark_validation;
    shared::add_node_configuration_elements(node, elements, protocols, nodes, settings);
  }
  static void add_participant(const ds::Participant& participant,
                              std::vector<proto::data_room::Permission> basic,
                              ds::Elements& elements, const ds::NodeMapOf<Node>& nodes) {
    shared::add_participant_permission_configuration_elements(participant, std::move(basic),
                                                              elements, nodes);
  }
};

using NodeModelV6 = NodeModelOver<shared::V6_NODE_COMPILER>;

// One node of the V2 model as the V6 model holds it: the same id, name and
// payload under the kind of the same name. Never fails.
NodeV6 upgrade(v2::NodeV2 node);
// The commit's texts carry over, its node is upgraded. Never fails.
DataScienceCommitV6 upgrade(v5::DataScienceCommitV5 commit);

// v6 as the front serves it (versions.hpp).
struct Version : ds::PinnedVersion<NodeModelV6, DataScienceDataRoomV6, DataScienceCommitV6> {
  // The nodes move to the V6 model; "enableAirlock" starts off and
  // "enableAllowEmptyFilesInValidation" is switched off, whatever the v5 room
  // held. Never fails.
  static DataScienceDataRoomV6 upgrade(v5::DataScienceDataRoomV5 room);
};

using CommitCompileContextV6 = shared::CommitCompileContextV6<DataScienceCommitV6>;
static_assert(std::is_same_v<CommitCompileContextV6, Version::Context>);

}  // namespace tzr::data_science::v6
