#pragma once
// The compiled ids by which one node of the V6 and V9 node models is read by
// its dependants and named by permissions. Unlike v2, a dependant reads a
// table leaf through its validation container and lists the validation check
// beside it, so a dependency is a main id with extra ids. The rule goes by
// the record of the node's kind; the V9 model adds its own kinds' rules in
// its namespace (found by argument-dependent lookup).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/data_science/node_models/v6_to_v8/connectors.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::v6::shared {

namespace ds = data_science::shared;
using ds::NodeMapOf;

// What a dependant needs of one node: the element it reads, and the elements
// it lists among its dependencies without reading them.
struct DependencyNodeIds {
  std::string main_node_id;
  std::vector<std::string> extra_node_ids;

  bool operator==(const DependencyNodeIds&) const = default;

  // Appends the main id, then the extra ids in order (nothing is merged);
  // returns the main id.
  std::string add_to_dependencies(std::vector<std::string>& dependencies) && {
    dependencies.push_back(main_node_id);
    for (auto& extra : extra_node_ids) dependencies.push_back(std::move(extra));
    return std::move(main_node_id);
  }
};

// The suffixes that a node's id takes: for the element dependants read, the
// one extra element they list (empty: none), and the element permissions name.
struct IdRule {
  std::string_view main;
  std::string_view extra;
  std::string_view permission;
};
constexpr IdRule same_id{"", "", ""};
constexpr IdRule container_id{"_container", "", "_container"};

constexpr IdRule id_rule_of(const ds::RawLeafNode&) { return same_id; }
constexpr IdRule id_rule_of(const ds::TableLeafNodeV2&) {
  return {"_validation", "_validation_check", "_validation"};
}
constexpr IdRule id_rule_of(const ds::SqlComputationNode&) { return same_id; }
constexpr IdRule id_rule_of(const ds::SqliteComputationNode&) { return container_id; }
constexpr IdRule id_rule_of(const ds::ScriptingComputationNode&) { return container_id; }
constexpr IdRule id_rule_of(const ds::SyntheticDataComputationNode&) { return container_id; }
constexpr IdRule id_rule_of(const ds::S3SinkComputationNode&) { return same_id; }
// Participants see the filtered matches; dependants read the matches.
constexpr IdRule id_rule_of(const ds::MatchingComputationNode&) {
  return {"_match_node", "", "_match_filter_node"};
}
constexpr IdRule id_rule_of(const ds::PostComputationNode&) { return same_id; }
constexpr IdRule id_rule_of(const PreviewComputationNode&) { return same_id; }
template <FixedName Name, class KindT>
constexpr IdRule id_rule_of(const BasicImportConnectorNode<Name, KindT>&) {
  return same_id;
}
template <FixedName Name, class KindT, class CredentialsT>
constexpr IdRule id_rule_of(const BasicExportConnectorNode<Name, KindT, CredentialsT>&) {
  return same_id;
}
constexpr IdRule id_rule_of(const DatasetSinkComputationNode&) { return same_id; }

template <class NodeT>
IdRule id_rule_of_node(const NodeT& node) {
  return ds::visit_node_kind(node, [](const auto& kind) { return id_rule_of(kind); });
}

// The ids by which a dependant reads the node. Formed from the node's own
// id, whatever key a map holds it under.
template <class NodeT>
DependencyNodeIds dependency_node_ids_of(const NodeT& node) {
  const IdRule rule = id_rule_of_node(node);
  DependencyNodeIds ids{.main_node_id = node.id + std::string(rule.main), .extra_node_ids = {}};
  if (!rule.extra.empty()) ids.extra_node_ids.push_back(node.id + std::string(rule.extra));
  return ids;
}

// The element that execute and retrieve-result permissions on the node name.
template <class NodeT>
std::string permission_node_id_of(const NodeT& node) {
  return node.id + std::string(id_rule_of_node(node).permission);
}

// The ids of the node stored under `id`; none when the map holds no such node.
template <class NodeT>
std::optional<DependencyNodeIds> find_dependency_node_ids(const std::string& id,
                                                          const NodeMapOf<NodeT>& nodes) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) return std::nullopt;
  return dependency_node_ids_of(it->second);
}

// The ids of the node stored under `id`, or "No node found for '<id>'".
template <class NodeT>
DependencyNodeIds require_dependency_node_ids(const std::string& id,
                                              const NodeMapOf<NodeT>& nodes) {
  auto ids = find_dependency_node_ids(id, nodes);
  if (!ids) throw CompileError("No node found for '" + id + "'");
  return std::move(*ids);
}

// One table an SQL statement reads: the mapping's node, that node's ids, and
// the table's name bound to the node's main id.
struct TableDependencyEntry {
  std::string node_id;
  DependencyNodeIds ids;
  proto::workers::sql::TableDependencyMapping mapping;
};

// One entry per mapping, in order; the first mapping whose node the map does
// not hold fails with "No node found for '<id>'".
template <class NodeT>
std::vector<TableDependencyEntry> table_dependency_entries(
    const std::vector<ds::TableMapping>& mappings, const NodeMapOf<NodeT>& nodes) {
  std::vector<TableDependencyEntry> entries;
  entries.reserve(mappings.size());
  for (const auto& mapping : mappings) {
    DependencyNodeIds ids = require_dependency_node_ids(mapping.node_id, nodes);
    proto::workers::sql::TableDependencyMapping table{.table = mapping.table_name,
                                                      .dependency = ids.main_node_id};
    entries.push_back(TableDependencyEntry{
        .node_id = mapping.node_id, .ids = std::move(ids), .mapping = std::move(table)});
  }
  return entries;
}

// The dataset sink worker's input for a sink's input record: the dependency's
// main id (the worker reads one element), the dataset name and the files.
// The record is read in place: copying it whole made the compiler warn that
// the nested file choice might be read uninitialized.
template <class NodeT>
proto::workers::dataset_sink::SinkInput to_sink_input(const DatasetSinkInput& input,
                                                      const NodeMapOf<NodeT>& nodes) {
  namespace sink = proto::workers::dataset_sink;
  sink::SinkInput out{
      .dependency = require_dependency_node_ids(input.dependency, nodes).main_node_id,
      .dataset_name = input.dataset_name,
      .file = {}};
  if (std::holds_alternative<InputDataType::Raw>(input.input_data_type.value)) {
    out.file = sink::RawFile{};
    return out;
  }
  const auto& zip = std::get<ZipInputDataType>(input.input_data_type.value);
  sink::ZipInput selection;
  if (const auto* names = std::get_if<std::vector<std::string>>(&zip.value)) {
    sink::FileSelection files;
    files.files.reserve(names->size());
    for (const auto& name : *names) {
      files.files.push_back(sink::SingleFile{.path = name, .output_name = std::nullopt});
    }
    selection.selection = std::move(files);
  } else {
    selection.selection = sink::AllFiles{};
  }
  out.file = std::move(selection);
  return out;
}

}  // namespace tzr::data_science::v6::shared
