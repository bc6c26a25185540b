/*
 * Adds the nodes that build a Python environment to a room's element list, and builds the command
 * that runs a script inside it. Creation adds two static inputs, a container that installs from
 * them and a container that extracts the report; activation adds one more static node. The
 * functions share no state except ids made by suffixing: environment "a" gives "a_env_create".
 * get_python_command derives the same ids again, so it must receive the environment and activation
 * ids used when those nodes were added.
 */
#include "tzr/validation/env/python_env.hpp"

#include <utility>

#include "tzr/assets/assets.hpp"

namespace tzr::validation::env {
namespace {


constexpr std::string_view kCreationScriptAsset = "validation/env/env_creation.py";
constexpr std::string_view kActivationScriptAsset = "validation/env/env_activation.sh";

// Reserves the full length first, so appending the two views allocates at most once.
std::string joined(std::string_view id, std::string_view suffix) {
  std::string text;
  text.reserve(id.size() + suffix.size());
  text.append(id).append(suffix);
  return text;
}

}  // namespace

std::string get_env_report_id(std::string_view environment_id) {
  return joined(environment_id, "_env_report");
}

std::string env_create_id(std::string_view environment_id) {
  return joined(environment_id, "_env_create");
}

std::string env_activation_script_id(std::string_view activation_id) {
  return joined(activation_id, "_env_activation_script");
}

std::string add_python_env_creation(
    std::string_view environment_id, Elements& elements, std::string_view requirements,
    std::string_view static_content_specification_id, std::uint32_t static_content_protocol,
    std::string_view python_specification_id, std::uint32_t python_protocol,
    std::optional<std::uint64_t> minimum_container_memory_size,
    std::optional<float> extra_chunk_cache_size_to_available_memory_ratio) {
  const auto enclaves =
      shared::enclaves_of(static_content_specification_id, static_content_protocol,
                          python_specification_id, python_protocol);
  const std::string script_id = joined(environment_id, "_env_creation_script");
  const std::string requirements_id = joined(environment_id, "_env_requirements");
  const std::string create_id = env_create_id(environment_id);

  shared::append_static_node(elements, script_id, assets::get(kCreationScriptAsset), enclaves);
  shared::append_static_node(elements, requirements_id, requirements, enclaves);

  // Both containers take the memory settings asked for.
  const auto settings = [&](bool unrestricted_network) {
    return tzr::elements::ContainerSettings{
        .logs_on_error = true,
        .logs_on_success = true,
        .minimum_container_memory_size = minimum_container_memory_size,
        .extra_chunk_cache_size_to_available_memory_ratio =
            extra_chunk_cache_size_to_available_memory_ratio,
        .unrestricted_network = unrestricted_network};
  };

  // Installing the room's requirements is what this node is for: it alone may
  // reach the package index.
  shared::append_container_node(
      elements,
      shared::ContainerNode{.id = create_id,
                            .command = {"python", "/input/env_creation.py"},
                            .mounts = {{.path = "env_creation.py", .dependency = script_id},
                                       {.path = "requirements.txt", .dependency = requirements_id}},
                            .dependencies = {script_id, requirements_id}},
      settings(true), enclaves);
  // Copies just report.json out of the built environment, so the report can be read without the
  // whole environment. It mounts the creation node's output under /input and runs without
  // unrestricted network access.
  shared::append_container_node(
      elements,
      shared::ContainerNode{
          .id = get_env_report_id(environment_id),
          .command = {"cp", "/input/custom_environment/report.json", "/output/report.json"},
          .mounts = {{.path = "custom_environment", .dependency = create_id}},
          .dependencies = {create_id}},
      settings(false), enclaves);
  // This is the id of the creation script's static node, not of the environment; use env_create_id
  // or get_env_report_id for the containers.
  return script_id;
}

void add_python_env_activation(std::string_view activation_id, Elements& elements,
                               std::string_view static_content_specification_id,
                               std::uint32_t static_content_protocol) {
  // Only a static node: the Python enclave is not involved.
  const auto enclaves =
      shared::enclaves_of(static_content_specification_id, static_content_protocol, {}, 0);
  shared::append_static_node(elements, env_activation_script_id(activation_id),
                             assets::get(kActivationScriptAsset), enclaves);
}

std::vector<std::string> get_python_command(std::string_view environment_id,
                                            std::string_view activation_id,
                                            std::string_view script_name, MountPoints& mounts) {
  // Checked before `mounts` is touched, so a name rejected by an exception leaves the caller's
  // list unchanged.
  tzr::elements::check_mount_path(script_name, activation_id, "script name");
  mounts.push_back({.path = "custom_environment", .dependency = env_create_id(environment_id)});
  mounts.push_back(
      {.path = "env_activation.sh", .dependency = env_activation_script_id(activation_id)});
  // For "run.py" this runs bash on the activation script with /input/run.py as its argument. Only
  // the environment and the activation script were mounted above; mounting the script itself and
  // listing the node's dependencies is left to the caller.
  return {"bash", "/input/env_activation.sh", joined("/input/", script_name)};
}

}  // namespace tzr::validation::env
