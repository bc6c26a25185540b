/*
 * Builds the configuration element that says what one participant may do in a room, and appends it
 * to the caller's element list. Grants gather in a local vector, one role after another, and
 * become an element only once every role has resolved. A second pass then finds that element again
 * by e-mail and extends it in place with the validation grants for table leaves, so it has to run
 * after the append.
 */
#include "tzr/data_science/node_models/v6_to_v8/permissions.hpp"

#include <string>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"

namespace tzr::data_science::v6::shared {

namespace dr = proto::data_room;

namespace {

CompileError no_node(const std::string& id) {
  return CompileError("No node found for '" + id + "'");
}

bool is_table_leaf(const NodeV6& node) {
  const auto* leaf = ds::leaf_of(node);
  return leaf != nullptr && std::holds_alternative<TableLeafNodeV2>(leaf->kind.value);
}

}  // namespace

void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<dr::Permission> basic_permissions,
    elements::Elements& elements, const NodeMapV6& nodes) {
  // Collected apart from `elements`, so a throw in the loop below leaves the caller's list as it
  // was.
  std::vector<dr::Permission> permissions = std::move(basic_permissions);
  auto grant_compute = [&](const NodeV6& node) {
    const std::string id = get_enclave_dependency_node_id_from_node_permissions(node);
    permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
    permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
  };
  for (const auto& entry : participant.permissions) {
    if (const auto* owner = std::get_if<ds::DataOwnerPermission>(&entry.value)) {
      std::optional<std::string> leaf = get_enclave_leaf_node_id(owner->node_id, nodes);
      if (!leaf) throw no_node(owner->node_id);
      permissions.push_back({dr::LeafCrudPermission{.leaf_node_id = std::move(*leaf)}});
      // `at` cannot miss here: a leaf id was found, which an unknown node id never yields.
      grant_compute(nodes.at(owner->node_id));
    } else if (const auto* analyst = std::get_if<ds::AnalystPermission>(&entry.value)) {
      const auto it = nodes.find(analyst->node_id);
      if (it == nodes.end()) throw no_node(analyst->node_id);
      grant_compute(it->second);
    } else {
      // Every role that is neither data owner nor analyst lands here, so a new alternative in the
      // variant would get this grant too unless given its own branch.
      permissions.push_back({dr::UpdateDataRoomStatusPermission{}});
    }
  }
  elements.push_back(dr::ConfigurationElement{
      .id = "participant_" + participant.user,
      .element = dr::UserPermission{.email = participant.user,
                                    .permissions = std::move(permissions),
                                    .authentication_method_id = "authentication_method"}});
  add_permissions_for_validation_report(participant, elements, nodes);
}

void add_permissions_for_validation_report(const Participant& participant,
                                           elements::Elements& elements, const NodeMapV6& nodes) {
  // The last element of the user wins, as an index by e-mail would have it.
  std::vector<dr::Permission>* permissions = nullptr;
  // The pointer reaches into `elements`; it stays valid because nothing below adds to or removes
  // from that list.
  for (auto it = elements.rbegin(); it != elements.rend() && permissions == nullptr; ++it) {
    auto* user = std::get_if<dr::UserPermission>(&it->element);
    if (user != nullptr && user->email == participant.user) permissions = &user->permissions;
  }
  if (permissions == nullptr) return;
  for (const auto& entry : participant.permissions) {
    const auto* owner = std::get_if<ds::DataOwnerPermission>(&entry.value);
    if (owner == nullptr) continue;
    const auto it = nodes.find(owner->node_id);
    // Unknown ids and raw leaves are passed over here without an error.
    if (it == nodes.end() || !is_table_leaf(it->second)) continue;
    for (const char* suffix : {"_validation_check", "_validation_report"}) {
      // Owning table leaf "t1" gives "t1_validation_check", then "t1_validation_report".
      const std::string id = owner->node_id + suffix;
      permissions->push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
      permissions->push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
    }
  }
}

}  // namespace tzr::data_science::v6::shared
