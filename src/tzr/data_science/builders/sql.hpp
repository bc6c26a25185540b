#pragma once
// SQL nodes: one SQL worker element named by the node's id, reading each
// table mapping's node; and the table mappings and SQL worker configuration
// that SQLite nodes ship too.

#include <optional>
#include <utility>
#include <vector>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared::builders {

struct TableDependencyEntry {
  std::string node_id;
  std::string dependency_id;  // the main id
  proto::workers::sql::TableDependencyMapping mapping;
  std::vector<std::string> extra_ids;
};

// Per mapping, in order: its node, the element that dependants of that node
// read (and the further ones they wait for), and the table's mapping onto the
// element read. The first unknown node is "No node found for '<id>'".
template <class NodeMapT>
std::vector<TableDependencyEntry> construct_table_dependency_mappings(
    const std::vector<TableMapping>& mappings, const NodeMapT& nodes,
    const VersionProfile& profile = {}) {
  std::vector<TableDependencyEntry> entries;
  entries.reserve(mappings.size());
  for (const auto& mapping : mappings) {
    DependencyNodeIds ids = dependency_node_ids(nodes, mapping.node_id, profile);
    entries.push_back(TableDependencyEntry{
        .node_id = mapping.node_id,
        .dependency_id = ids.main_node_id,
        .mapping = proto::workers::sql::TableDependencyMapping{.table = mapping.table_name,
                                                               .dependency = ids.main_node_id},
        .extra_ids = std::move(ids.extra_node_ids)});
  }
  return entries;
}

proto::workers::sql::SqlWorkerConfiguration construct_sql_worker_configuration(
    const std::string& statement, const std::optional<SqlNodePrivacyFilter>& privacy_filter,
    const std::vector<TableDependencyEntry>& entries);

template <class NodeMapT>
void add_computation(const NodeHeader& node, const SqlComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  namespace sql = proto::workers::sql;
  const auto entries =
      builders::construct_table_dependency_mappings(computation.dependencies, nodes, profile);
  std::vector<std::string> dependencies;
  dependencies.reserve(entries.size());
  for (const auto& entry : entries) {
    dependencies.push_back(entry.dependency_id);
    dependencies.insert(dependencies.end(), entry.extra_ids.begin(), entry.extra_ids.end());
  }
  add_worker_element(
      elements,
      WorkerElement{
          .id = node.id,
          .node_name = node.name,
          .config = sql::encode_sql_worker_configuration(construct_sql_worker_configuration(
              computation.statement, computation.privacy_filter, entries)),
          .dependencies = std::move(dependencies),
          .output_format = dr::ComputeNodeFormat::Zip,
          .specification_id = computation.specification_id},
      protocols);
}

}  // namespace tzr::data_science::shared::builders
