/*
 * Lowers one scripting node into static content elements followed by one container element,
 * appended in that order. The ids and mounts collected while the scripts are appended are later
 * joined with the resolved dependencies, so the container's mount list and its dependency list
 * name the same elements in the same order. The profile matters only for a Python node: a wrapper
 * takes over the main script's element id, and the node's own script moves to a second id.
 */
#pragma once
// Scripting nodes: each additional script and the main script as static
// contents, then the container that runs the main script with Python or R,
// the additional scripts mounted under code/ and each dependency under its
// node's name. With the profile's wrapper, a Python main script is mounted as
// "__main_script.py" and the wrapper runs in its place.

#include <string>
#include <utility>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/data_science/shared/builders/common.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader& node, const ScriptingComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  const std::string& static_spec = computation.static_content_specification_id;
  // The result is dropped: this is a check of the specification id, made before the first element
  // is appended.
  resolve_specification(protocols, static_spec);

  std::vector<container::MountPoint> script_mounts;
  std::vector<std::string> script_ids;
  for (std::size_t i = 0; i < computation.additional_scripts.size(); ++i) {
    const Script& script = computation.additional_scripts[i];
    check_mount_path(script.name, node.id, "script name");
    // Numbered by position, so two scripts with the same name still get different ids: node "n"
    // with two scripts gives "n_script_0" and "n_script_1".
    std::string id = node.id + "_script_" + std::to_string(i);
    elements.push_back(make_static_content_element(id, script.name, bytes_of(script.content),
                                                   static_spec, protocols));
    // The id is copied here because the next line moves it away.
    script_mounts.push_back(container::MountPoint{.path = "code/" + script.name, .dependency = id});
    script_ids.push_back(std::move(id));
  }
  const bool python = computation.scripting_language == ScriptingLanguage::Python;
  // An R node stays unwrapped even when the profile names a wrapper.
  const bool wrapped = python && profile.python_main_script_wrapper.has_value();
  const std::string main_id = node.id + "_main_script";
  const std::string wrapped_id = main_id + "_wrapped";
  // Either way main_id is the element that gets run, so the mount and the command below need no
  // case for the wrapper.
  if (wrapped) {
    // The wrapper runs as the main script and imports the node's own.
    elements.push_back(make_static_content_element(
        main_id, computation.main_script.name,
        bytes_of(assets::get(*profile.python_main_script_wrapper)), static_spec, protocols));
    elements.push_back(make_static_content_element(
        wrapped_id, computation.main_script.name + "_wrapped",
        bytes_of(computation.main_script.content), static_spec, protocols));
  } else {
    elements.push_back(make_static_content_element(main_id, computation.main_script.name,
                                                   bytes_of(computation.main_script.content),
                                                   static_spec, protocols));
  }

  std::vector<std::pair<std::string, std::string>> dependencies;  // (node id, output id)
  dependencies.reserve(computation.dependencies.size());
  for (const auto& id : computation.dependencies) {
    // Resolved before the container's lists are built, but after the scripts are already in the
    // element list.
    auto output = get_enclave_dependency_node_id(id, nodes);
    if (!output) throw CompileError("Node not found");
    dependencies.emplace_back(id, std::move(*output));
  }

  const std::string script_file = python ? "script.py" : "script.R";
  std::vector<container::MountPoint> mounts;
  std::vector<std::string> element_dependencies;
  // For two additional scripts, three dependencies and a wrapper this is 1 + 2 + 3 + 1 = 7, the
  // final length of both lists.
  const std::size_t mount_count =
      1 + script_mounts.size() + dependencies.size() + (wrapped ? 1 : 0);
  mounts.reserve(mount_count);
  element_dependencies.reserve(mount_count);
  mounts.push_back({.path = script_file, .dependency = main_id});
  element_dependencies.push_back(main_id);
  // script_ids and script_mounts were filled in the same loop, so index i means the same script in
  // both.
  for (std::size_t i = 0; i < script_mounts.size(); ++i) {
    mounts.push_back(std::move(script_mounts[i]));
    element_dependencies.push_back(script_ids[i]);
  }
  for (auto& [id, output] : dependencies) {
    // The pair holds only ids; this second lookup fetches the node's name, which becomes the mount
    // path.
    const auto it = nodes.find(id);
    if (it == nodes.end()) throw CompileError("Node not found");
    check_mount_path(it->second.name, node.id, "dependency name");
    mounts.push_back(container::MountPoint{.path = it->second.name, .dependency = output});
    element_dependencies.push_back(std::move(output));
  }
  if (wrapped) {
    mounts.push_back({.path = "__main_script.py", .dependency = wrapped_id});
    element_dependencies.push_back(wrapped_id);
  }
  // The mount path is the bare file name while the command puts "/input/" before it; both come
  // from script_file and must change together.
  auto configuration = make_container_configuration(
      {python ? "python" : "Rscript", "/input/" + script_file}, std::move(mounts),
      computation.enable_logs_on_error, computation.enable_logs_on_success);
  elements.push_back(
      make_worker_element(WorkerElement{.id = node.id + "_container",
                                        .node_name = node.name,
                                        .config = encode_container(std::move(configuration)),
                                        .dependencies = std::move(element_dependencies),
                                        .output_format = dr::ComputeNodeFormat::Zip,
                                        .specification_id = computation.scripting_specification_id},
                          protocols));
}

}  // namespace tzr::data_science::shared::builders
