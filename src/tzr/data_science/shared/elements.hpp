#pragma once
// The elements of data science rooms that depend on their node model: a
// participant's permission element, and node lookups that name the missing
// node. The element shapes themselves are every room kind's (tzr/elements).

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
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
  // Grants a model adds after all of a participant's own.
  template <class NodeT>
  void after_participant(const Participant&, const NodeMapOf<NodeT>&,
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

namespace detail {

using GrantKind = elements::EncodedGrants::Kind;

// Where a participant's grants go: permission values, for an element built
// as a value.
struct GrantValues {
  std::vector<proto::data_room::Permission> permissions;

  void add(GrantKind kind, std::string id) {
    namespace dr = proto::data_room;
    switch (kind) {
      case GrantKind::ExecuteCompute:
        permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = std::move(id)}});
        break;
      case GrantKind::LeafCrud:
        permissions.push_back({dr::LeafCrudPermission{.leaf_node_id = std::move(id)}});
        break;
      case GrantKind::UpdateDataRoomStatus:
        permissions.push_back({dr::UpdateDataRoomStatusPermission{}});
        break;
      case GrantKind::RetrieveComputeResult:
        permissions.push_back(
            {dr::RetrieveComputeResultPermission{.compute_node_id = std::move(id)}});
        break;
    }
  }
  // Where a node model's rules add their grants, and taking what they added.
  std::vector<proto::data_room::Permission>& extra() { return permissions; }
  void take_extra() {}
};

// Their encoding, for an element written from its parts: no permission value
// is kept, and no list of them is copied into an element value.
struct GrantBytes {
  elements::EncodedGrants grants;
  std::vector<proto::data_room::Permission> scratch;

  void add(GrantKind kind, const std::string& id) { grants.add(kind, id); }
  std::vector<proto::data_room::Permission>& extra() { return scratch; }
  void take_extra() {
    for (const auto& permission : scratch) grants.add(permission);
    scratch.clear();
  }
};

// The grants of each role of `participant` in order, into `sink`.
template <class NodeT, class GrantRules, class Sink>
void grant_roles(const Participant& participant, const NodeMapOf<NodeT>& nodes,
                 const GrantRules& rules, Sink& sink) {
  auto grant_compute = [&](const NodeT& node) {
    const std::string id = rules.permission_id(node);
    sink.add(GrantKind::ExecuteCompute, id);
    sink.add(GrantKind::RetrieveComputeResult, id);
  };
  for (const auto& entry : participant.permissions) {
    if (const auto* owner = std::get_if<DataOwnerPermission>(&entry.value)) {
      const auto it = nodes.find(owner->node_id);
      std::optional<std::string> leaf;
      if (it != nodes.end()) leaf = get_enclave_leaf_node_id_from_node(it->second);
      if (!leaf) throw CompileError("No node found for '" + owner->node_id + "'");
      sink.add(GrantKind::LeafCrud, std::move(*leaf));
      grant_compute(it->second);
      rules.after_data_owner(it->second, owner->node_id, sink.extra());
      sink.take_extra();
    } else if (const auto* analyst = std::get_if<AnalystPermission>(&entry.value)) {
      const NodeT& node = find_node(nodes, analyst->node_id);
      grant_compute(node);
      rules.after_analyst(node, analyst->node_id, sink.extra());
      sink.take_extra();
    } else {
      sink.add(GrantKind::UpdateDataRoomStatus, {});
    }
  }
  // Rules without grants of their own after all others need not say so.
  if constexpr (requires { rules.after_participant(participant, nodes, sink.extra()); }) {
    rules.after_participant(participant, nodes, sink.extra());
    sink.take_extra();
  }
}

}  // namespace detail

template <class NodeT, class GrantRules>
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapOf<NodeT>& nodes, const GrantRules& rules) {
  namespace dr = proto::data_room;
  std::string id = "participant_" + participant.user;
  if (elements::WrittenElements* written = elements::WrittenElements::of(elements)) {
    detail::GrantBytes sink;
    // A basic permission takes a few bytes, a role's grants a few ids.
    sink.grants.reserve(4 * basic_permissions.size() + 160 * participant.permissions.size());
    for (const auto& permission : basic_permissions) sink.grants.add(permission);
    detail::grant_roles(participant, nodes, rules, sink);
    written->write_in_place(std::move(id), [&](dr::DataRoomWriter& writer,
                                               const std::string& element_id) {
      elements::write_user_permission(writer, element_id, {}, participant.user,
                                      sink.grants.bytes(), "authentication_method");
    });
    return;
  }
  detail::GrantValues sink{.permissions = std::move(basic_permissions)};
  sink.permissions.reserve(sink.permissions.size() + 2 * participant.permissions.size());
  detail::grant_roles(participant, nodes, rules, sink);
  elements.push_back(dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::UserPermission{.email = participant.user,
                                    .permissions = std::move(sink.permissions),
                                    .authentication_method_id = "authentication_method"}});
}

}  // namespace tzr::data_science::shared
