#pragma once
// What every node builder takes: the node's two texts, the element list it
// appends to, the specification protocols, the node map of the version's node
// model and the version's profile. Builders throw CompileError; elements
// appended before a failure stay in the list.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/core/bytes.hpp"
#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/profile.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dependency_node_ids.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared::builders {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// The two texts of a node that its elements are named after.
struct NodeHeader {
  const std::string& id;
  const std::string& name;
};

inline proto::Bytes encode_container(const container::ContainerWorkerConfiguration& configuration) {
  return container::encode_container_worker_configuration(configuration);
}

proto::workers::sql::ColumnDataType to_sql_column_type(ColumnDataType type);

// What a dependant lists for a node it reads: the main id, the element whose
// output it reads (mounted, mapped to a table, exported), then the extra ids
// of elements it must also wait for without reading them.
using v6::shared::DependencyNodeIds;

// How a node model names what its dependants read. Most node models have
// dependants read and wait for one element; a model whose dependants also
// wait for further elements specialises this.
template <class NodeT>
struct DependencyRule {
  static DependencyNodeIds of(const NodeT& node) {
    return {.main_node_id = get_enclave_dependency_node_id_from_node(node), .extra_node_ids = {}};
  }
};

// Whether the node is a table leaf with column validations.
template <class NodeT>
bool is_validated_table(const NodeT& node) {
  const auto* leaf = leaf_of(node);
  return leaf != nullptr &&
         std::visit(
             [](const auto& kind) {
               return std::is_same_v<std::remove_cvref_t<decltype(kind)>, TableLeafNodeV2>;
             },
             leaf->kind.value);
}

// What a dependant lists for the node under the version's profile: the node
// model's rule, unless the profile has validated tables read through their
// validation container.
template <class NodeT>
DependencyNodeIds dependency_node_ids_of(const NodeT& node, const VersionProfile& profile) {
  if (profile.table_reading == TableReading::ValidatedDataset && is_validated_table(node)) {
    return {.main_node_id = node.id + "_validation",
            .extra_node_ids = {node.id + "_validation_check"}};
  }
  return DependencyRule<NodeT>::of(node);
}

// The ids of the node stored under `id`; none when there is no such node.
template <class NodeMapT>
std::optional<DependencyNodeIds> find_dependency_node_ids(const NodeMapT& nodes,
                                                          const std::string& id) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return DependencyRule<typename NodeMapT::mapped_type>::of(it->second);
}
template <class NodeMapT>
std::optional<DependencyNodeIds> find_dependency_node_ids(const NodeMapT& nodes,
                                                          const std::string& id,
                                                          const VersionProfile& profile) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return dependency_node_ids_of(it->second, profile);
}
// The ids of the node stored under `id`, or "No node found for '<id>'".
template <class NodeMapT>
DependencyNodeIds dependency_node_ids(const NodeMapT& nodes, const std::string& id) {
  return DependencyRule<typename NodeMapT::mapped_type>::of(find_node(nodes, id));
}
template <class NodeMapT>
DependencyNodeIds dependency_node_ids(const NodeMapT& nodes, const std::string& id,
                                      const VersionProfile& profile) {
  return dependency_node_ids_of(find_node(nodes, id), profile);
}

// The settings of one compile call, as opposed to the version's profile:
// the room configuration's switch, off for commits.
struct CompileSettings {
  bool force_spark_validation = false;
};

}  // namespace tzr::data_science::shared::builders
