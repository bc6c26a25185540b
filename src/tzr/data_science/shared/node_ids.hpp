#pragma once
// How compiled element ids derive from high-level node ids, and the
// permissions every participant of a data science room starts with.

#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::data_science::shared {

// High-level node id to node. Lookups only: no result depends on the iteration order.
template <class NodeT>
using NodeMapOf = std::unordered_map<std::string, NodeT>;
using NodeMap = NodeMapOf<Node>;

// The element whose result a dependant computation reads.
std::string get_enclave_dependency_node_id_from_node(const Node& node);
// The element that execute and retrieve-result permissions name.
std::string get_enclave_dependency_node_id_from_node_permissions(const Node& node);
// The element a data owner's leaf permission names: the leaf itself, or for
// a table its "_leaf" element; none for a computation.
std::optional<std::string> get_enclave_leaf_node_id_from_node(const Node& node);

// The dependant id of the node stored under `id`; none when there is no such
// node. The rule is the node model's (found by argument-dependent lookup).
template <class NodeT>
std::optional<std::string> get_enclave_dependency_node_id(const std::string& id,
                                                          const NodeMapOf<NodeT>& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return get_enclave_dependency_node_id_from_node(it->second);
}

std::vector<proto::data_room::Permission> get_basic_permissions(bool enable_development,
                                                                bool interactive);

}  // namespace tzr::data_science::shared
