#pragma once
// The compiled ids of V6 nodes under the names the node compiler, its
// lowerings and the permission builder use: a dependant reads a table leaf
// through its validated dataset and also waits for its check; every other
// kind is read through one element (dependency_node_ids.hpp).

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/data_science/node_models/v6_to_v8/dependency_node_ids.hpp"
#include "tzr/data_science/node_models/v6_to_v8/model.hpp"

namespace tzr::data_science::v6::shared {

inline DependencyNodeIds get_enclave_dependency_node_id_from_node(const NodeV6& node) {
  return dependency_node_ids_of(node);
}
inline std::string get_enclave_dependency_node_id_from_node_permissions(const NodeV6& node) {
  return permission_node_id_of(node);
}
// None when the map holds no node under `id`.
inline std::optional<DependencyNodeIds> get_enclave_dependency_node_ids(const std::string& id,
                                                                        const NodeMapV6& nodes) {
  return find_dependency_node_ids(id, nodes);
}
// The element holding a leaf's data; none for a computation or an unknown id.
inline std::optional<std::string> get_enclave_leaf_node_id(const std::string& id,
                                                           const NodeMapV6& nodes) {
  return ds::get_enclave_leaf_node_id(id, nodes);
}
// A copy of the node's name, or "Node not found".
inline std::string get_dependency_node_name(const std::string& id, const NodeMapV6& nodes) {
  return ds::get_dependency_node_name(id, nodes);
}
// One entry per table mapping, in order, or "No node found for '<id>'".
inline std::vector<TableDependencyEntry> construct_table_dependency_mappings(
    const std::vector<TableMapping>& mappings, const NodeMapV6& nodes) {
  return table_dependency_entries(mappings, nodes);
}
// For each id in order: appends its ids (main, extra) to `dependencies` and
// pairs the id with its main id. An unknown id is "Node not found"; what was
// appended for earlier ids stays.
template <class NodeT>
std::vector<std::pair<std::string, std::string>> resolve_dependency_node_ids(
    std::vector<std::string> ids, const ds::NodeMapOf<NodeT>& nodes,
    std::vector<std::string>& dependencies) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(ids.size());
  for (auto& id : ids) {
    auto found = find_dependency_node_ids(id, nodes);
    if (!found) throw CompileError("Node not found");
    std::string main = std::move(*found).add_to_dependencies(dependencies);
    pairs.emplace_back(std::move(id), std::move(main));
  }
  return pairs;
}
// The dataset sink worker's input, or "No node found for '<dependency>'".
inline proto::workers::dataset_sink::SinkInput try_into_sink_input_v6(const DatasetSinkInput& input,
                                                                      const NodeMapV6& nodes) {
  return to_sink_input(input, nodes);
}

}  // namespace tzr::data_science::v6::shared
