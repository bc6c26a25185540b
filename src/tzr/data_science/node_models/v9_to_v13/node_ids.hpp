#pragma once
// The compiled ids of V9 nodes: V6's rules, with scripting nodes read through
// their container and environment nodes through the container that builds
// the environment. Used by the V9 and v13 node compilers, the dataset sink
// input and the participant permissions.

#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dependency_node_ids.hpp"
#include "tzr/data_science/node_models/v9_to_v13/model.hpp"
#include "tzr/proto/workers/data_movement.hpp"

namespace tzr::data_science::v9::shared {

using NodeMapV9 = ds::NodeMapOf<NodeV9>;
using v6::shared::DependencyNodeIds;
using v6::shared::IdRule;
using v6::shared::TableDependencyEntry;

constexpr IdRule id_rule_of(const ScriptingComputationNodeV9&) { return v6::shared::container_id; }
constexpr IdRule id_rule_of(const EnvironmentComputationNode&) {
  return {"_env_create", "", "_env_create"};
}

// The ids by which a dependant reads the node: its main id, and for a table
// leaf its validation check as an extra id.
inline DependencyNodeIds get_enclave_dependency_node_id_from_node(const NodeV9& node) {
  return v6::shared::dependency_node_ids_of(node);
}
// The element that execute and retrieve-result permissions on the node name.
inline std::string get_enclave_dependency_node_id_from_node_permissions(const NodeV9& node) {
  return v6::shared::permission_node_id_of(node);
}
// None when the map holds no node under `id`.
inline std::optional<DependencyNodeIds> get_enclave_dependency_node_ids(const std::string& id,
                                                                        const NodeMapV9& nodes) {
  return v6::shared::find_dependency_node_ids(id, nodes);
}
// The element holding a leaf's data; none for a computation or an unknown id.
inline std::optional<std::string> get_enclave_leaf_node_id(const std::string& id,
                                                           const NodeMapV9& nodes) {
  return ds::get_enclave_leaf_node_id(id, nodes);
}
// A copy of the node's name, or "Node not found".
inline std::string get_dependency_node_name(const std::string& id, const NodeMapV9& nodes) {
  return ds::get_dependency_node_name(id, nodes);
}
// One entry per table mapping, in order, or "No node found for '<id>'".
inline std::vector<TableDependencyEntry> construct_table_dependency_mappings(
    const std::vector<TableMapping>& mappings, const NodeMapV9& nodes) {
  return v6::shared::table_dependency_entries(mappings, nodes);
}
// The dataset sink worker's input, or "No node found for '<id>'".
inline proto::workers::dataset_sink::SinkInput try_into_sink_input_v9(const DatasetSinkInput& input,
                                                                      const NodeMapV9& nodes) {
  return v6::shared::to_sink_input(input, nodes);
}

}  // namespace tzr::data_science::v9::shared
