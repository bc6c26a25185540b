#pragma once
// The elements of data science rooms that depend on their node model: a
// participant's permission element, and node lookups that name the missing
// node. The element shapes themselves are every room kind's (tzr/elements).

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/elements/written.hpp"
#include "tzr/proto/data_room/data_room.hpp"

namespace tzr::data_science::shared {

// The element builders every room kind shares, under the names data science
// versions use.
using elements::add_container_element;
using elements::add_enclave_specification_configuration_elements;
using elements::add_leaf_element;
using elements::add_static_content_element;
using elements::add_worker_element;
using elements::check_command_argument;
using elements::check_mount_path;
using elements::ContainerSettings;
using elements::Elements;
using elements::make_container_configuration;
using elements::make_leaf_element;
using elements::make_static_content_element;
using elements::make_worker_element;
using elements::resolve_specification;
using elements::WorkerElement;
using elements::WorkerProtocols;

// How a node model names the elements that roles are granted: the element
// that execute and retrieve-result permissions on a node name, and grants a
// model adds right after a role's own grants on a node (none by default).
struct DefaultGrantRules {
  template <class NodeT>
  std::string permission_id(const NodeT& node) const {
    return get_enclave_dependency_node_id_from_node_permissions(node);
  }
  template <class NodeT>
  void after_data_owner(const NodeT&, const std::string&,
                        std::vector<proto::data_room::Permission>&) const {}
  template <class NodeT>
  void after_analyst(const NodeT&, const std::string&,
                     std::vector<proto::data_room::Permission>&) const {}
};

// The participant's element "participant_<user>": the basic permissions, then
// the grants of each role in order. Node ids come from the node model's rules.
template <class NodeT, class GrantRules = DefaultGrantRules>
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapOf<NodeT>& nodes, const GrantRules& rules = {});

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

template <class NodeT, class GrantRules>
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapOf<NodeT>& nodes, const GrantRules& rules) {
  namespace dr = proto::data_room;
  std::vector<dr::Permission> permissions = std::move(basic_permissions);
  permissions.reserve(permissions.size() + 2 * participant.permissions.size());
  auto grant_compute = [&](const NodeT& node) {
    const std::string id = rules.permission_id(node);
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
      rules.after_data_owner(it->second, owner->node_id, permissions);
    } else if (const auto* analyst = std::get_if<AnalystPermission>(&entry.value)) {
      const NodeT& node = find_node(nodes, analyst->node_id);
      grant_compute(node);
      rules.after_analyst(node, analyst->node_id, permissions);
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
