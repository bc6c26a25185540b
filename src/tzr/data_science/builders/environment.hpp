#pragma once
// Environment nodes: a custom Python environment that the room builds once
// from its requirements text (the environment nodes of validation/env, named
// after the node's id), for the scripting nodes that name it. The node's name
// is not used.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/node_models/v9_to_v13/connectors.hpp"
#include "tzr/validation/env/python_env.hpp"

namespace tzr::data_science::shared::builders {

// What the builder reads of a Python environment node.
struct PythonEnvironment {
  const std::string& static_content_specification_id;
  const std::string& scripting_specification_id;
  const std::string& requirements_txt_content;
  ContainerMemory memory;
};

// The lookups of this kind have their own texts, "no enclave specification
// found for '<id>'" with a small "n"; both are made before anything is appended.
inline void add_python_environment(const NodeHeader& node, const PythonEnvironment& environment,
                                   Elements& elements, const WorkerProtocols& protocols) {
  auto lookup = [&](const std::string& id) {
    const auto found = protocols.find(id);
    if (found == protocols.end()) {
      throw CompileError("no enclave specification found for '" + id + "'");
    }
    return found->second;
  };
  const std::uint32_t static_protocol = lookup(environment.static_content_specification_id);
  const std::uint32_t scripting_protocol = lookup(environment.scripting_specification_id);
  validation::env::add_python_env_creation(
      node.id, elements, environment.requirements_txt_content,
      environment.static_content_specification_id, static_protocol,
      environment.scripting_specification_id, scripting_protocol,
      environment.memory.minimum_container_memory_size,
      environment.memory.extra_chunk_cache_size_to_available_memory_ratio);
  validation::env::add_python_env_activation(
      node.id, elements, environment.static_content_specification_id, static_protocol);
}

template <class NodeMapT>
void add_computation(const NodeHeader& node,
                     const v9::shared::EnvironmentComputationNode& computation, Elements& elements,
                     const WorkerProtocols& protocols, const NodeMapT&, const VersionProfile&) {
  const auto& python =
      std::get<v9::shared::PythonEnvironmentComputationNode>(computation.kind.value);
  add_python_environment(
      node,
      PythonEnvironment{
          .static_content_specification_id = python.static_content_specification_id,
          .scripting_specification_id = python.scripting_specification_id,
          .requirements_txt_content = python.requirements_txt_content,
          .memory = {.minimum_container_memory_size = python.minimum_container_memory_size,
                     .extra_chunk_cache_size_to_available_memory_ratio =
                         python.extra_chunk_cache_size_to_available_memory_ratio}},
      elements, protocols);
}

}  // namespace tzr::data_science::shared::builders
