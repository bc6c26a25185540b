#pragma once
// The node compiler and permission builder of data science v7: the V6 node
// model's compiler with validation generation v4 for table leaves, and its
// permission builder as it stands. The dependency helpers are the model's.

#include <type_traits>
#include <utility>
#include <vector>

#include "tzr/data_science/v6/shared/node_compiler.hpp"
#include "tzr/data_science/v6/shared/permissions.hpp"

namespace tzr::data_science::v7::shared {

using elements::Elements;
using elements::WorkerProtocols;
using v6::shared::construct_table_dependency_mappings;
using v6::shared::DependencyNodeIds;
using v6::shared::get_dependency_node_name;
using v6::shared::get_enclave_dependency_node_id_from_node;
using v6::shared::get_enclave_dependency_node_id_from_node_permissions;
using v6::shared::get_enclave_dependency_node_ids;
using v6::shared::get_enclave_leaf_node_id;
using v6::shared::NodeMapV6;
using v6::shared::NodeV6;
using v6::shared::resolve_dependency_node_ids;
using v6::shared::try_into_sink_input_v6;

using v6::shared::add_participant_permission_configuration_elements;
using v6::shared::add_permissions_for_validation_report;

// Table leaves are validated by generation v4; nothing forces Spark.
extern const v6::shared::NodeCompilerSettings V7_NODE_COMPILER;

// Appends the node's elements in its kind's order; the first failure is
// thrown as CompileError, elements appended before it stay.
void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes);

// The V6 node model as one version's node compiler lowers it, for the room
// and commit compiles (shared/history.hpp). A compiler that takes the
// force-Spark switch gets the configuration's for the room's nodes and off
// for a commit's node; every version on this model grants alike.
template <auto compile_node>
struct NodeModelOver {
  using Node = NodeV6;
  static constexpr bool kTakesForceSpark =
      std::is_invocable_v<decltype(compile_node), const Node&, Elements&, const WorkerProtocols&,
                          const NodeMapV6&, bool>;

  static void add_node(const Node& node, Elements& elements, const WorkerProtocols& protocols,
                       const NodeMapV6& nodes, bool force_spark_validation = false) {
    if constexpr (kTakesForceSpark) {
      compile_node(node, elements, protocols, nodes, force_spark_validation);
    } else {
      compile_node(node, elements, protocols, nodes);
    }
  }
  static void add_participant(const data_science::shared::Participant& participant,
                              std::vector<proto::data_room::Permission> basic, Elements& elements,
                              const NodeMapV6& nodes) {
    add_participant_permission_configuration_elements(participant, std::move(basic), elements,
                                                      nodes);
  }
};

}  // namespace tzr::data_science::v7::shared
