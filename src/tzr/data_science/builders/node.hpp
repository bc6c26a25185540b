#pragma once
// The node compiler and permission builder of every data science node model:
// a node is lowered by the builder of its kind's record, with the version's
// profile; a participant gets its element, then the table grants the profile
// places after it.
//
// ProfiledNodeModel<Node, profile> is the node model that the room and commit
// compiles (configuration.hpp, history.hpp) run.

#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/builders/connector_nodes.hpp"
#include "tzr/data_science/builders/environment.hpp"
#include "tzr/data_science/builders/leaf.hpp"
#include "tzr/data_science/builders/matching.hpp"
#include "tzr/data_science/builders/post.hpp"
#include "tzr/data_science/builders/preview.hpp"
#include "tzr/data_science/builders/s3_sink.hpp"
#include "tzr/data_science/builders/scripting.hpp"
#include "tzr/data_science/builders/sql.hpp"
#include "tzr/data_science/builders/sqlite.hpp"
#include "tzr/data_science/builders/synthetic_data.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeT>
void add_node(const NodeT& node, Elements& elements, const WorkerProtocols& protocols,
              const NodeMapOf<NodeT>& nodes, const VersionProfile& profile,
              const CompileSettings& settings = {}) {
  const NodeHeader header{node.id, node.name};
  if (const auto* leaf = leaf_of(node)) {
    std::visit(
        [&](const auto& kind) {
          add_leaf(header, leaf->is_required, kind, elements, protocols, nodes, profile, settings);
        },
        leaf->kind.value);
    return;
  }
  std::visit(
      [&](const auto& computation) {
        add_computation(header, computation, elements, protocols, nodes, profile);
      },
      std::get<1>(node.kind.value).kind.value);
}

// For each data owner grant on a table leaf: retrieve and execute on each of
// the leaf's elements named by `suffixes`, in order, after the participant's
// other grants.
template <class NodeT>
void add_table_report_grants(const Participant& participant, const NodeMapOf<NodeT>& nodes,
                             std::initializer_list<std::string_view> suffixes,
                             std::vector<dr::Permission>& permissions) {
  for (const auto& entry : participant.permissions) {
    const auto* owner = std::get_if<DataOwnerPermission>(&entry.value);
    if (owner == nullptr) continue;
    const auto it = nodes.find(owner->node_id);
    if (it == nodes.end()) continue;
    const auto* leaf = leaf_of(it->second);
    if (leaf == nullptr || leaf->kind.value.index() != 1) continue;
    for (const std::string_view suffix : suffixes) {
      const std::string id = owner->node_id + std::string(suffix);
      permissions.push_back({dr::RetrieveComputeResultPermission{.compute_node_id = id}});
      permissions.push_back({dr::ExecuteComputePermission{.compute_node_id = id}});
    }
  }
}

// The node model's grant rules, with validated tables granted through their
// validation container where the profile reads them so, and their report
// (and check) grants after all others where the profile places them there.
struct ProfileGrantRules : DefaultGrantRules {
  const VersionProfile& profile;

  template <class NodeT>
  std::string permission_id(const NodeT& node) const {
    if (profile.table_reading == TableReading::ValidatedDataset && is_validated_table(node)) {
      return node.id + "_validation";
    }
    return DefaultGrantRules::permission_id(node);
  }

  template <class NodeT>
  void after_participant(const Participant& participant, const NodeMapOf<NodeT>& nodes,
                         std::vector<dr::Permission>& permissions) const {
    switch (profile.table_grants) {
      case TableGrantPlacement::None:
        break;
      case TableGrantPlacement::AfterParticipant:
        add_table_report_grants(participant, nodes, {"_validation_report"}, permissions);
        break;
      case TableGrantPlacement::CheckAndReportAfterParticipant:
        add_table_report_grants(participant, nodes, {"_validation_check", "_validation_report"},
                                permissions);
        break;
    }
  }
};

template <class NodeT>
void add_participant(const Participant& participant, std::vector<dr::Permission> basic,
                     Elements& elements, const NodeMapOf<NodeT>& nodes,
                     const VersionProfile& profile) {
  add_participant_permission_configuration_elements(participant, std::move(basic), elements, nodes,
                                                    ProfileGrantRules{{}, profile});
}

}  // namespace tzr::data_science::shared::builders

namespace tzr::data_science::shared {

template <class NodeT, const VersionProfile& Profile>
struct ProfiledNodeModel {
  using Node = NodeT;
  static void add_node(const Node& node, Elements& elements, const WorkerProtocols& protocols,
                       const NodeMapOf<Node>& nodes) {
    builders::add_node(node, elements, protocols, nodes, Profile);
  }
  static void add_participant(const Participant& participant,
                              std::vector<proto::data_room::Permission> basic, Elements& elements,
                              const NodeMapOf<Node>& nodes) {
    builders::add_participant(participant, std::move(basic), elements, nodes, Profile);
  }
};

}  // namespace tzr::data_science::shared
