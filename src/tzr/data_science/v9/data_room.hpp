#pragma once
// Data science rooms and commits of version v9, the first over the V9 node
// model. They compile as every version whose commits are chained by history
// pins (shared/history.hpp); what v9 brings is its node compiler.

#include <utility>
#include <vector>

#include "tzr/data_science/shared/version.hpp"
#include "tzr/data_science/v8/records.hpp"
#include "tzr/data_science/v9/records.hpp"
#include "tzr/data_science/v9/node_compiler.hpp"
#include "tzr/data_science/node_models/v9_to_v13/permissions.hpp"

namespace tzr::data_science::v9 {

namespace ds = data_science::shared;

// The V9 node model as one version's node compiler lowers it. The nodes of a
// room's configuration get its force-Spark flag, a commit's node never does;
// every version over this model grants its participants alike.
template <auto compile_node>
struct NodeModelOver {
  using Node = NodeV9;
  static void add_node(const Node& node, ds::Elements& elements,
                       const ds::WorkerProtocols& protocols, const ds::NodeMapOf<Node>& nodes,
                       bool force_spark_validation = false) {
    compile_node(node, elements, protocols, nodes, force_spark_validation);
  }
  static void add_participant(const ds::Participant& participant,
                              std::vector<proto::data_room::Permission> basic,
                              ds::Elements& elements, const ds::NodeMapOf<Node>& nodes) {
    shared::add_participant_permission_configuration_elements(participant, std::move(basic),
                                                              elements, nodes);
  }
};

using NodeModelV9 = NodeModelOver<&shared::add_node_configuration_elements>;

// v9 as the front serves it (versions.hpp). The step into v9 is upgrade.cpp,
// the step out of it comes with v10.
struct Version : ds::PinnedVersion<NodeModelV9, DataScienceDataRoomV9, DataScienceCommitV9> {
  // Every node moves to the V9 model; the force-Spark switch is turned off.
  static DataScienceDataRoomV9 upgrade(v8::DataScienceDataRoomV8 room);
};
using CommitCompileContextV9 = Version::Context;

}  // namespace tzr::data_science::v9
