#pragma once
// Node ids, node compiler, participant permissions and SQL worker
// configuration of the V2 node model; data science v3 to v5 reuse them.

#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/v2/model.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::v2 {

using shared::Elements;
using shared::WorkerProtocols;
using NodeMapV2 = shared::NodeMapOf<NodeV2>;

// ---- node ids -------------------------------------------------------------------------
std::string get_enclave_dependency_node_id_from_node(const NodeV2& node);
std::string get_enclave_dependency_node_id_from_node_permissions(const NodeV2& node);
std::optional<std::string> get_enclave_leaf_node_id_from_node(const NodeV2& node);
// The dependency id of the node stored under `id`; none when there is no such node.
using shared::get_enclave_dependency_node_id;
std::optional<std::string> get_enclave_leaf_node_id(const std::string& id, const NodeMapV2& nodes);
// A copy of the node's name, or "Node not found".
std::string get_dependency_node_name(const std::string& id, const NodeMapV2& nodes);

// ---- SQL worker configuration -------------------------------------------------------------
struct TableDependencyEntry {
  std::string node_id;
  std::string dependency_id;
  proto::workers::sql::TableDependencyMapping mapping;
};
std::vector<TableDependencyEntry> construct_table_dependency_mappings(
    const std::vector<TableMapping>& mappings, const NodeMapV2& nodes);
proto::workers::sql::SqlWorkerConfiguration construct_sql_worker_configuration(
    const std::string& statement, const std::optional<shared::SqlNodePrivacyFilter>& privacy_filter,
    const std::vector<TableDependencyEntry>& entries);

// ---- compilers ---------------------------------------------------------------------------
void add_node_configuration_elements(const NodeV2& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMapV2& nodes);

// The participant's element, then report grants for data owners of tables.
void add_participant_permission_configuration_elements(
    const Participant& participant, std::vector<proto::data_room::Permission> basic_permissions,
    Elements& elements, const NodeMapV2& nodes);
void add_permissions_for_validation_report(const Participant& participant, Elements& elements,
                                           const NodeMapV2& nodes);

struct NodeModelV2 {
  using Node = NodeV2;
  static void add_node(const Node& node, Elements& elements, const WorkerProtocols& protocols,
                       const NodeMapV2& nodes) {
    add_node_configuration_elements(node, elements, protocols, nodes);
  }
  static void add_participant(const Participant& participant,
                              std::vector<proto::data_room::Permission> basic, Elements& elements,
                              const NodeMapV2& nodes) {
    add_participant_permission_configuration_elements(participant, std::move(basic), elements,
                                                      nodes);
  }
};

}  // namespace tzr::data_science::v2
