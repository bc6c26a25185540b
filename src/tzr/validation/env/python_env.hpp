#pragma once
// Custom Python environments inside a room. A room builds a virtual
// environment once, from a requirements text, in the container node
// E + "_env_create", which packs it as custom_environment.tar.zst; every
// container that runs a script in it mounts that archive and the activation
// script, which unpacks the environment into the container's /scratch and runs
// the script with its interpreter.
//
// E (the environment id) and A (the activation id) are caller-given texts;
// node ids are E or A followed by a fixed suffix. Data science and validation
// callers pass the same text for both; a caller that shares one environment
// among several containers passes the environment's id as E and each using
// container's id as A.
//
// Calling order: add_python_env_creation once per E, add_python_env_activation
// once per A (neither looks at the list, so a caller that may meet the same
// environment twice tests for its nodes first); a container running script S
// takes its command and two mounts from get_python_command and lists every
// node it mounts among its dependencies. No permissions are added here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tzr/validation/shared/nodes.hpp"

namespace tzr::validation::env {

using shared::Elements;
using shared::MountPoints;

// E + "_env_report": the node exposing the build report (report.json).
std::string get_env_report_id(std::string_view environment_id);

// Appends, in this order: E + "_env_creation_script" (the build script),
// E + "_env_requirements" (the requirements text, byte for byte),
// E + "_env_create" (builds and packs the environment; the one container
// granted network access, to install the requirements) and E + "_env_report"
// (copies the build report). Both containers carry the optional memory
// settings as given. Returns E + "_env_creation_script". Never fails.
std::string add_python_env_creation(
    std::string_view environment_id, Elements& elements, std::string_view requirements,
    std::string_view static_content_specification_id, std::uint32_t static_content_protocol,
    std::string_view python_specification_id, std::uint32_t python_protocol,
    std::optional<std::uint64_t> minimum_container_memory_size,
    std::optional<float> extra_chunk_cache_size_to_available_memory_ratio);

// Appends the static node A + "_env_activation_script" holding the activation
// script. Never fails.
void add_python_env_activation(std::string_view activation_id, Elements& elements,
                               std::string_view static_content_specification_id,
                               std::uint32_t static_content_protocol);

// The command that runs script S (a path relative to /input) inside
// environment E: "bash", "/input/env_activation.sh", "/input/" + S. Appends to
// `mounts` "custom_environment" from E + "_env_create", then
// "env_activation.sh" from A + "_env_activation_script"; adds no dependency.
// S becomes a path under /input and a command argument, so it must stay below
// /input (check_mount_path): a CompileError naming A otherwise.
std::vector<std::string> get_python_command(std::string_view environment_id,
                                            std::string_view activation_id,
                                            std::string_view script_name, MountPoints& mounts);

// Node ids of an environment, for callers that test for them.
std::string env_create_id(std::string_view environment_id);
std::string env_activation_script_id(std::string_view activation_id);

}  // namespace tzr::validation::env
