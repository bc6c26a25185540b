#pragma once
// How compiled element ids derive from high-level node ids, and the
// permissions every participant of a data science room starts with. The rules
// go by the record of the node's kind, so that every node model that holds
// the same kinds derives the same ids.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::data_science::shared {

// High-level node id to node. Lookups only: no result depends on the iteration order.
template <class NodeT>
using NodeMapOf = std::unordered_map<std::string, NodeT>;
using NodeMap = NodeMapOf<Node>;

// The suffix of the element that dependants of a node of this kind read, and
// of the one that permissions name: they differ only for matching nodes,
// whose participants see the filtered results.
struct KindSuffixes {
  std::string_view dependency;
  std::string_view permission;
};
constexpr KindSuffixes suffixes_of(const RawLeafNode&) { return {"", ""}; }
constexpr KindSuffixes suffixes_of(const TableLeafNode&) {
  return {"_verification", "_verification"};
}
constexpr KindSuffixes suffixes_of(const TableLeafNodeV2&) {
  return {"_validation_check", "_validation_check"};
}
constexpr KindSuffixes suffixes_of(const SqlComputationNode&) { return {"", ""}; }
constexpr KindSuffixes suffixes_of(const S3SinkComputationNode&) { return {"", ""}; }
constexpr KindSuffixes suffixes_of(const PostComputationNode&) { return {"", ""}; }
constexpr KindSuffixes suffixes_of(const SqliteComputationNode&) {
  return {"_container", "_container"};
}
constexpr KindSuffixes suffixes_of(const ScriptingComputationNode&) {
  return {"_container", "_container"};
}
constexpr KindSuffixes suffixes_of(const SyntheticDataComputationNode&) {
  return {"_container", "_container"};
}
constexpr KindSuffixes suffixes_of(const MatchingComputationNode&) {
  return {"_match_node", "_match_filter_node"};
}

// Calls `f` with the record of the node's kind: a leaf's raw or table record,
// or a computation's record.
template <class NodeT, class F>
decltype(auto) visit_node_kind(const NodeT& node, F&& f) {
  return std::visit(
      [&](const auto& half) -> decltype(auto) { return std::visit(f, half.kind.value); },
      node.kind.value);
}

// The node's leaf half; none for a computation.
template <class NodeT>
const auto* leaf_of(const NodeT& node) {
  return std::get_if<0>(&node.kind.value);
}

// The element whose result a dependant computation reads.
template <class NodeT>
std::string get_enclave_dependency_node_id_from_node(const NodeT& node) {
  return node.id + std::string(visit_node_kind(node, [](const auto& kind) {
                                 return suffixes_of(kind);
                               }).dependency);
}
// The element that execute and retrieve-result permissions name.
template <class NodeT>
std::string get_enclave_dependency_node_id_from_node_permissions(const NodeT& node) {
  return node.id + std::string(visit_node_kind(node, [](const auto& kind) {
                                 return suffixes_of(kind);
                               }).permission);
}
// The element a data owner's leaf permission names: the leaf itself, or for
// a table its "_leaf" element; none for a computation.
template <class NodeT>
std::optional<std::string> get_enclave_leaf_node_id_from_node(const NodeT& node) {
  const auto* leaf = leaf_of(node);
  if (leaf == nullptr) return std::nullopt;
  return leaf->kind.value.index() == 0 ? node.id : node.id + "_leaf";
}

// The dependant id of the node stored under `id`; none when there is no such node.
template <class NodeT>
std::optional<std::string> get_enclave_dependency_node_id(const std::string& id,
                                                          const NodeMapOf<NodeT>& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return get_enclave_dependency_node_id_from_node(it->second);
}
// The leaf id of the node stored under `id`; none when there is no such node
// or it is no leaf.
template <class NodeT>
std::optional<std::string> get_enclave_leaf_node_id(const std::string& id,
                                                    const NodeMapOf<NodeT>& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return get_enclave_leaf_node_id_from_node(it->second);
}
// A copy of the name of the node stored under `id`, or "Node not found".
template <class NodeT>
std::string get_dependency_node_name(const std::string& id, const NodeMapOf<NodeT>& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) throw CompileError("Node not found");
  return it->second.name;
}

std::vector<proto::data_room::Permission> get_basic_permissions(bool enable_development,
                                                                bool interactive);

}  // namespace tzr::data_science::shared
