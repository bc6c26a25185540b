/*
 * Turns one participant's permissions into a single user permission element appended to the room's
 * elements. The basic permissions come first, then the grants of each entry in the participant's
 * order, with no removal of duplicates. Data owners and analysts name a node, which is looked up
 * in the node map and translated to the ids of its compiled elements; an unknown node throws
 * CompileError.
 */
#include "tzr/data_science/v9/shared/permissions.hpp"

#include <string>
#include <utility>
#include <variant>

#include "tzr/core/error.hpp"

namespace tzr::data_science::v9::shared {

namespace dr = proto::data_room;

namespace {

CompileError no_node(const std::string& id) {
  return CompileError("No node found for '" + id + "'");
}

void grant_execute_and_retrieve(std::vector<dr::Permission>& permissions, const std::string& id) {
  permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
  permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
}

// A table's data owner also reads and runs its validation check and report.
void grant_table_validation(std::vector<dr::Permission>& permissions, const std::string& id) {
  // A table with id "t" gets four grants here, a retrieve and an execute for each of
  // "t_validation_check" and "t_validation_report". The suffixes must match the ids under which
  // the validation elements are compiled.
  for (const char* suffix : {"_validation_check", "_validation_report"}) {
    const std::string element = id + suffix;
    permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = element}});
    permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = element}});
  }
}

bool is_table_leaf(const NodeV9& node) {
  const auto* leaf = ds::leaf_of(node);
  return leaf != nullptr && std::holds_alternative<TableLeafNodeV2>(leaf->kind.value);
}

bool is_environment(const NodeV9& node) {
  const auto* computation = std::get_if<ComputationNodeV9>(&node.kind.value);
  return computation != nullptr &&
         std::holds_alternative<EnvironmentComputationNode>(computation->kind.value);
}

}  // namespace

void add_participant_permission_configuration_elements(
    const ds::Participant& participant, std::vector<dr::Permission> basic_permissions,
    elements::Elements& elements, const NodeMapV9& nodes) {
  std::vector<dr::Permission> permissions = std::move(basic_permissions);
  for (const auto& entry : participant.permissions) {
    if (const auto* owner = std::get_if<ds::DataOwnerPermission>(&entry.value)) {
      const std::string& id = owner->node_id;
      std::optional<std::string> leaf = get_enclave_leaf_node_id(id, nodes);
      // This check has to come before nodes.at below, which would report a missing id as
      // std::out_of_range instead of a CompileError naming the node.
      if (!leaf) throw no_node(id);
      const NodeV9& node = nodes.at(id);
      permissions.push_back({dr::LeafCrudPermission{.leaf_node_id = std::move(*leaf)}});
      grant_execute_and_retrieve(permissions,
                                 get_enclave_dependency_node_id_from_node_permissions(node));
      if (is_table_leaf(node)) grant_table_validation(permissions, id);
    } else if (const auto* analyst = std::get_if<ds::AnalystPermission>(&entry.value)) {
      const std::string& id = analyst->node_id;
      const auto it = nodes.find(id);
      if (it == nodes.end()) throw no_node(id);
      grant_execute_and_retrieve(permissions,
                                 get_enclave_dependency_node_id_from_node_permissions(it->second));
      // An environment's report is an element of its own, so it needs its own grants: node "env"
      // adds "env_env_report".
      if (is_environment(it->second)) grant_execute_and_retrieve(permissions, id + "_env_report");
    } else {
      // Every alternative other than data owner and analyst lands here, so a new permission kind
      // needs its own branch above or it would grant status updates.
      permissions.push_back({dr::UpdateDataRoomStatusPermission{}});
    }
  }
  // Appended only once all entries are resolved, so a throw above leaves the elements as they
  // were. A participant with no entries still gets an element with the basic permissions.
  elements.push_back(dr::ConfigurationElement{
      .id = "participant_" + participant.user,
      .element = dr::UserPermission{.email = participant.user,
                                    .permissions = std::move(permissions),
                                    .authentication_method_id = "authentication_method"}});
}

}  // namespace tzr::data_science::v9::shared
