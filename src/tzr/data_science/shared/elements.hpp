#pragma once
// The configuration elements every data science version builds the same way:
// attestation elements from enclave specifications, participant permission
// elements, and the shapes of compiled compute nodes (leaf, worker branch,
// static content, container). Builders append to a caller-owned list and throw
// CompileError; the caller drops the list on failure.

#include <cstdint>
#include <unordered_map>
#include <string>
#include <vector>

#include "tzr/core/enclave_specification.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"

namespace tzr::data_science::shared {

using Elements = std::vector<proto::data_room::ConfigurationElement>;
// Enclave-specification id to its worker protocol.
using WorkerProtocols = std::unordered_map<std::string, std::uint32_t>;

void add_enclave_specification_configuration_elements(const EnclaveSpecification& specification,
                                                      Elements& elements,
                                                      WorkerProtocols& protocols);

// The participant's element "participant_<user>": the basic permissions, then
// the grants of each role in order. Node ids come from the node model's rules.
template <class NodeT>
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapOf<NodeT>& nodes);

// The worker protocol of the specification named `id`, or
// "No enclave specification found for '<id>'".
std::uint32_t resolve_specification(const WorkerProtocols& protocols, const std::string& id);
// The node stored under `id`, or "No node found for '<id>'".
template <class NodeT>
const NodeT& find_node(const NodeMapOf<NodeT>& nodes, const std::string& id) {
  const auto it = nodes.find(id);
  if (it == nodes.end()) throw CompileError("No node found for '" + id + "'");
  return it->second;
}
// The id of the element that dependants of node `id` read, or "No node found for '<id>'".
template <class NodeT>
std::string resolve_dependency(const NodeMapOf<NodeT>& nodes, const std::string& id) {
  return get_enclave_dependency_node_id_from_node(find_node(nodes, id));
}

// ---- element shapes ---------------------------------------------------------------

proto::data_room::ConfigurationElement make_leaf_element(std::string id, std::string node_name,
                                                         bool is_required);

struct WorkerElement {
  std::string id;
  std::string node_name;
  proto::Bytes config;  // a length-delimited worker configuration
  std::vector<std::string> dependencies;
  proto::data_room::ComputeNodeFormat output_format = proto::data_room::ComputeNodeFormat::Zip;
  std::string specification_id;
};
// Resolves the specification's worker protocol, then builds the branch element.
proto::data_room::ConfigurationElement make_worker_element(WorkerElement element,
                                                           const WorkerProtocols& protocols);

// A branch that publishes `content` unchanged, run on `specification_id`.
proto::data_room::ConfigurationElement make_static_content_element(
    std::string id, std::string node_name, proto::Bytes content,
    const std::string& specification_id, const WorkerProtocols& protocols);

// A container configuration with the given command and mounts, writing to
// "/output"; memory size, chunk-cache ratio and network access unset.
proto::workers::container::ContainerWorkerConfiguration make_container_configuration(
    std::vector<std::string> command, std::vector<proto::workers::container::MountPoint> mounts,
    bool enable_logs_on_error, bool enable_logs_on_success);

// Names that become paths under the container's /input must stay below it:
// not empty, no NUL byte, no leading "/", no "." or ".." component.
void check_mount_path(std::string_view path, std::string_view node_id, std::string_view what);
// A name passed as a separate command argument must not read as an option.
void check_command_argument(std::string_view argument, std::string_view node_id,
                            std::string_view what);

template <class NodeT>
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapOf<NodeT>& nodes) {
  namespace dr = proto::data_room;
  std::vector<dr::Permission> permissions = std::move(basic_permissions);
  permissions.reserve(permissions.size() + 2 * participant.permissions.size());
  auto grant_compute = [&](const NodeT& node) {
    const std::string id = get_enclave_dependency_node_id_from_node_permissions(node);
    permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
    permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
  };
  for (const auto& entry : participant.permissions) {
    if (const auto* owner = std::get_if<DataOwnerPermission>(&entry.value)) {
      const auto it = nodes.find(owner->node_id);
      std::optional<std::string> leaf;
      if (it != nodes.end()) leaf = get_enclave_leaf_node_id_from_node(it->second);
      if (!leaf) throw CompileError("No node found for '" + owner->node_id + "'");
      permissions.push_back({dr::LeafCrudPermission{.leaf_node_id = std::move(*leaf)}});
      grant_compute(it->second);
    } else if (const auto* analyst = std::get_if<AnalystPermission>(&entry.value)) {
      grant_compute(find_node(nodes, analyst->node_id));
    } else {
      permissions.push_back({dr::UpdateDataRoomStatusPermission{}});
    }
  }
  elements.push_back(dr::ConfigurationElement{
      .id = "participant_" + participant.user,
      .element = dr::UserPermission{.email = participant.user,
                                    .permissions = std::move(permissions),
                                    .authentication_method_id = "authentication_method"}});
}

}  // namespace tzr::data_science::shared
