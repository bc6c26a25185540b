/*
 * Compiles a matching node into two chained containers, with each step's element id feeding the
 * next. One dependency list and one mount list grow together until the match container takes them;
 * the filter container then starts from fresh ones. Both containers share the log settings and the
 * computation's specification, while the static contents use their own.
 */
#pragma once
// Matching nodes: the matching configuration and the profile's match script
// as static contents, the match container over the dependencies, then the
// filter script and the filter container that participants read.

#include <string>
#include <utility>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/shared/matching_config.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader& node, const MatchingComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  // What the match container waits for, where each input appears, and the names its configuration
  // lists.
  std::vector<std::string> outputs;
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> names;
  for (const auto& id : computation.dependencies) {
    // Appends all ids of the dependency to outputs but returns just the main one, so a node with
    // one extra id adds two outputs and one mount.
    std::string output = dependency_node_ids(nodes, id, profile).add_to_dependencies(outputs);
    const std::string& name = find_node(nodes, id).name;
    check_mount_path(name, node.id, "dependency name");
    mounts.push_back(container::MountPoint{.path = name, .dependency = std::move(output)});
    names.push_back(name);
  }
  const std::string& static_spec = computation.static_content_specification_id;
  // The result is unused; the call makes a failed lookup surface before the configuration is
  // built.
  resolve_specification(protocols, static_spec);
  auto config = MatchingComputeNodeConfig::try_from(computation);
  // Must precede to_json. The names equal the mount paths above, in the same order, so the script
  // can find its inputs.
  config.set_dependency_paths(std::move(names));

  const std::string config_id = node.id + "_matching_config";
  add_static_content_element(elements, config_id, config_id, config.to_json(), static_spec,
                             protocols);
  outputs.push_back(config_id);
  mounts.push_back(
      container::MountPoint{.path = "matching_node_config.json", .dependency = config_id});

  const std::string script_id = node.id + "_script";
  add_static_content_element(elements, script_id, script_id,
                             assets::get(profile.match_script_asset), static_spec, protocols);
  outputs.push_back(script_id);
  mounts.push_back(container::MountPoint{.path = "match.py", .dependency = script_id});

  const std::string match_id = node.id + "_match_node";
  const ContainerSettings logs{.logs_on_error = computation.enable_logs_on_error,
                               .logs_on_success = computation.enable_logs_on_success};
  // Mount paths are relative to /input, so "match.py" must stay the same here and in its mount.
  const std::string match_command[] = {"python3", "/input/match.py"};
  add_container_element(elements, match_id, match_id, match_command, mounts, std::move(outputs),
                        logs, computation.specification_id, protocols);

  const std::string filter_script_id = node.id + "_match_filter_script";
  add_static_content_element(elements, filter_script_id, filter_script_id,
                             assets::get("matching/match_filter.py"), static_spec, protocols);
  const std::string filter_command[] = {"python3", "/input/match_filter.py"};
  // The filter sees the match output and its script, not the original dependencies.
  const container::MountPoint filter_mounts[] = {
      {.path = "match_results", .dependency = match_id},
      {.path = "match_filter.py", .dependency = filter_script_id}};
  // For node "m", "m_match_filter_node" reads "m_match_node" and carries the node's own name.
  add_container_element(elements, node.id + "_match_filter_node", node.name, filter_command,
                        filter_mounts, {match_id, filter_script_id}, logs,
                        computation.specification_id, protocols);
}

}  // namespace tzr::data_science::shared::builders
