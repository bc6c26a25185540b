#pragma once
// SQLite nodes: the SQL worker configuration as a static content
// (id + "_configuration"), then the container (id + "_container") that mounts
// each table's dependency under the table node's name and the configuration
// under its own name, depending on the mounted elements and then on what the
// inputs' dependants also wait for. The container asks for the profile's
// SQLite memory.

#include <optional>
#include <utility>
#include <vector>

#include "tzr/data_science/builders/sql.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader& node, const SqliteComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  namespace sql = proto::workers::sql;
  const std::string& static_spec = computation.static_content_specification_id;
  resolve_specification(protocols, static_spec);
  const auto entries =
      builders::construct_table_dependency_mappings(computation.dependencies, nodes, profile);
  const std::string config_id = node.id + "_configuration";
  const std::string config_name = node.name + "_configuration";
  add_static_content_element(
      elements, config_id, config_name,
      sql::encode_sql_worker_configuration(
          construct_sql_worker_configuration(computation.statement, std::nullopt, entries)),
      static_spec, protocols);
  resolve_specification(protocols, computation.sqlite_specification_id);

  std::vector<std::string> command = {"run-sql-worker"};
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> dependencies;
  for (const auto& entry : entries) {
    const std::string& name = find_node(nodes, entry.node_id).name;
    check_mount_path(name, node.id, "dependency name");
    check_command_argument(name, node.id, "dependency name");
    command.insert(command.end(), {"--input", name});
    mounts.push_back(container::MountPoint{.path = name, .dependency = entry.dependency_id});
    dependencies.push_back(entry.dependency_id);
  }
  check_mount_path(config_name, node.id, "configuration name");
  check_command_argument(config_name, node.id, "configuration name");
  command.insert(command.end(), {"--config", config_name});
  mounts.push_back(container::MountPoint{.path = config_name, .dependency = config_id});
  dependencies.push_back(config_id);
  // What the inputs' dependants wait for besides what they read comes last.
  for (const auto& entry : entries) {
    dependencies.insert(dependencies.end(), entry.extra_ids.begin(), entry.extra_ids.end());
  }
  add_container_element(
      elements, node.id + "_container", node.name, command, mounts, std::move(dependencies),
      {.logs_on_error = computation.enable_logs_on_error,
       .logs_on_success = computation.enable_logs_on_success,
       .minimum_container_memory_size = profile.sqlite_memory.minimum_container_memory_size,
       .extra_chunk_cache_size_to_available_memory_ratio =
           profile.sqlite_memory.extra_chunk_cache_size_to_available_memory_ratio},
      computation.sqlite_specification_id, protocols);
}

}  // namespace tzr::data_science::shared::builders
