#pragma once
// Scripting nodes: each additional script and the main script as static
// contents, then the container that runs the main script with Python or R,
// the additional scripts mounted under code/ and each dependency under its
// node's name. With the profile's wrapper, a Python main script is mounted as
// "__main_script.py" and the wrapper runs in its place; a Python program may
// run in a custom environment that an environment node of the room builds.
//
// The node records of the node models differ (how the language is given,
// whether the node sets the container's memory); each is read into a
// ScriptingRun, which one builder lowers.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/node_models/v9_to_v13/model.hpp"
#include "tzr/validation/env/python_env.hpp"

namespace tzr::data_science::shared::builders {

// What the builder reads of a scripting node.
struct ScriptingRun {
  const std::string& static_content_specification_id;
  const std::string& scripting_specification_id;
  bool python = true;
  // The id of the environment node whose environment a Python program runs in.
  const std::optional<std::string>& custom_environment_id;
  const Script& main_script;
  const std::vector<Script>& additional_scripts;
  const std::vector<std::string>& dependencies;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;
  ContainerMemory memory;
};

// Per dependency id, in order: appends the ids of the node stored under it to
// `list` and gives the main id; an unknown id is "Node not found".
template <class NodeMapT>
std::vector<std::pair<std::string, std::string>> resolve_dependency_node_ids(
    const std::vector<std::string>& ids, const NodeMapT& nodes, std::vector<std::string>& list,
    const VersionProfile& profile) {
  std::vector<std::pair<std::string, std::string>> resolved;
  resolved.reserve(ids.size());
  for (const auto& id : ids) {
    auto found = find_dependency_node_ids(nodes, id, profile);
    if (!found) throw CompileError("Node not found");
    resolved.emplace_back(id, std::move(*found).add_to_dependencies(list));
  }
  return resolved;
}

template <class NodeMapT>
void add_scripting(const NodeHeader& node, const ScriptingRun& run, Elements& elements,
                   const WorkerProtocols& protocols, const NodeMapT& nodes,
                   const VersionProfile& profile) {
  const std::string& static_spec = run.static_content_specification_id;
  resolve_specification(protocols, static_spec);

  std::vector<container::MountPoint> mounts;
  std::vector<std::string> dependencies;
  const std::string main_id = node.id + "_main_script";
  const std::string script_file = run.python ? "script.py" : "script.R";
  mounts.push_back({.path = script_file, .dependency = main_id});
  dependencies.push_back(main_id);
  for (std::size_t i = 0; i < run.additional_scripts.size(); ++i) {
    const Script& script = run.additional_scripts[i];
    check_mount_path(script.name, node.id, "script name");
    std::string id = node.id + "_script_" + std::to_string(i);
    add_static_content_element(elements, id, script.name, script.content, static_spec,
                               protocols);
    mounts.push_back(container::MountPoint{.path = "code/" + script.name, .dependency = id});
    dependencies.push_back(std::move(id));
  }
  const bool wrapped = run.python && profile.python_main_script_wrapper.has_value();
  const std::string wrapped_id = main_id + "_wrapped";
  if (wrapped) {
    // The wrapper runs as the main script and imports the node's own.
    add_static_content_element(elements, main_id, run.main_script.name,
                               assets::get(*profile.python_main_script_wrapper), static_spec,
                               protocols);
    add_static_content_element(elements, wrapped_id, run.main_script.name + "_wrapped",
                               run.main_script.content, static_spec, protocols);
  } else {
    add_static_content_element(elements, main_id, run.main_script.name,
                               run.main_script.content, static_spec, protocols);
  }

  // Mounted after the dependencies: the wrapped script, then the environment.
  std::vector<container::MountPoint> trailing;
  std::vector<std::string> command;
  if (wrapped) trailing.push_back({.path = "__main_script.py", .dependency = wrapped_id});
  if (run.python && run.custom_environment_id) {
    const std::string& environment = *run.custom_environment_id;
    command = validation::env::get_python_command(environment, environment, script_file, trailing);
  } else {
    command = {run.python ? "python" : "Rscript", "/input/" + script_file};
  }

  for (auto& [id, output] :
       resolve_dependency_node_ids(run.dependencies, nodes, dependencies, profile)) {
    const auto it = nodes.find(id);
    if (it == nodes.end()) throw CompileError("Node not found");
    check_mount_path(it->second.name, node.id, "dependency name");
    mounts.push_back(container::MountPoint{.path = it->second.name, .dependency = output});
  }
  for (auto& mount : trailing) {
    dependencies.push_back(mount.dependency);
    mounts.push_back(std::move(mount));
  }
  add_container_element(
      elements, node.id + "_container", node.name, command, mounts, std::move(dependencies),
      {.logs_on_error = run.enable_logs_on_error,
       .logs_on_success = run.enable_logs_on_success,
       .minimum_container_memory_size = run.memory.minimum_container_memory_size,
       .extra_chunk_cache_size_to_available_memory_ratio =
           run.memory.extra_chunk_cache_size_to_available_memory_ratio},
      run.scripting_specification_id, protocols);
}

// The scripting record of the node models before V9: the language is a name;
// the container asks for the node's memory settings where the profile says
// so, and keeps the platform's otherwise.
template <class NodeMapT>
void add_computation(const NodeHeader& node, const ScriptingComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  static const std::optional<std::string> no_environment;
  add_scripting(
      node,
      ScriptingRun{
          .static_content_specification_id = computation.static_content_specification_id,
          .scripting_specification_id = computation.scripting_specification_id,
          .python = computation.scripting_language == ScriptingLanguage::Python,
          .custom_environment_id = no_environment,
          .main_script = computation.main_script,
          .additional_scripts = computation.additional_scripts,
          .dependencies = computation.dependencies,
          .enable_logs_on_error = computation.enable_logs_on_error,
          .enable_logs_on_success = computation.enable_logs_on_success,
          .memory = profile.scripting_memory_from_node
                        ? ContainerMemory{.minimum_container_memory_size =
                                              computation.minimum_container_memory_size,
                                          .extra_chunk_cache_size_to_available_memory_ratio =
                                              computation
                                                  .extra_chunk_cache_size_to_available_memory_ratio}
                        : ContainerMemory{}},
      elements, protocols, nodes, profile);
}

// The V9 scripting record: a Python program may name a custom environment,
// and the node sets the container's memory.
template <class NodeMapT>
void add_computation(const NodeHeader& node,
                     const v9::shared::ScriptingComputationNodeV9& computation, Elements& elements,
                     const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  static const std::optional<std::string> no_environment;
  const auto* python =
      std::get_if<v9::shared::PythonOptions>(&computation.scripting_language.value);
  add_scripting(
      node,
      ScriptingRun{
          .static_content_specification_id = computation.static_content_specification_id,
          .scripting_specification_id = computation.scripting_specification_id,
          .python = python != nullptr,
          .custom_environment_id =
              python != nullptr ? python->custom_virtual_environment_id : no_environment,
          .main_script = computation.main_script,
          .additional_scripts = computation.additional_scripts,
          .dependencies = computation.dependencies,
          .enable_logs_on_error = computation.enable_logs_on_error,
          .enable_logs_on_success = computation.enable_logs_on_success,
          .memory = {.minimum_container_memory_size = computation.minimum_container_memory_size,
                     .extra_chunk_cache_size_to_available_memory_ratio =
                         computation.extra_chunk_cache_size_to_available_memory_ratio}},
      elements, protocols, nodes, profile);
}

}  // namespace tzr::data_science::shared::builders
