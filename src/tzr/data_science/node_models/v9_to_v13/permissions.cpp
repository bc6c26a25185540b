/*
 * Supplies the V9-specific part of building a participant's permission element and leaves the rest
 * to the routine shared between node models. The rules object names the element a node's grants
 * refer to and appends extra grants for data owners of table leaves and analysts of environment
 * nodes. It holds no state; its results depend on the arguments alone.
 */
#include "tzr/data_science/node_models/v9_to_v13/permissions.hpp"

#include <string>
#include <utility>
#include <variant>

#include "tzr/data_science/shared/elements.hpp"

namespace tzr::data_science::v9::shared {

namespace dr = proto::data_room;

namespace {

// V9 ids; a table's data owner also reads and runs its validation check and
// report, an environment's analyst its report.
struct GrantRulesV9 {
  std::string permission_id(const NodeV9& node) const {
    return get_enclave_dependency_node_id_from_node_permissions(node);
  }

  // For a table leaf with id "t1" this appends four grants: retrieve and execute on
  // "t1_validation_check", then the same on "t1_validation_report". Other nodes add nothing.
  void after_data_owner(const NodeV9& node, const std::string& id,
                        std::vector<dr::Permission>& permissions) const {
    const auto* leaf = ds::leaf_of(node);
    if (leaf == nullptr || !std::holds_alternative<TableLeafNodeV2>(leaf->kind.value)) return;
    for (const char* suffix : {"_validation_check", "_validation_report"}) {
      const std::string element = id + suffix;
      permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = element}});
      permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = element}});
    }
  }

  void after_analyst(const NodeV9& node, const std::string& id,
                     std::vector<dr::Permission>& permissions) const {
    const auto* computation = std::get_if<ComputationNodeV9>(&node.kind.value);
    // The null test must come first, since a leaf node holds no computation to look into.
    if (computation == nullptr ||
        !std::holds_alternative<EnvironmentComputationNode>(computation->kind.value)) {
      return;
    }
    // The report is an element apart from the "_env_create" container in the node's id rule, so it
    // needs its own grants.
    const std::string report = id + "_env_report";
    permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = report}});
    permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = report}});
  }
};

}  // namespace

void add_participant_permission_configuration_elements(
    const ds::Participant& participant, std::vector<dr::Permission> basic_permissions,
    elements::Elements& elements, const NodeMapV9& nodes) {
  ds::add_participant_permission_configuration_elements(participant, std::move(basic_permissions),
                                                        elements, nodes, GrantRulesV9{});
}

}  // namespace tzr::data_science::v9::shared
