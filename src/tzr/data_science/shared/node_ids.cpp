#include "tzr/data_science/shared/node_ids.hpp"

namespace tzr::data_science::shared {
namespace {

// The suffix of the element that dependants read, or of the one permissions
// name: they differ only for matching nodes, whose participants see the
// filtered results.
std::string_view suffix_of(const Node& node, bool for_permissions) {
  if (const auto* leaf = std::get_if<LeafNode>(&node.kind.value)) {
    return std::holds_alternative<TableLeafNode>(leaf->kind.value) ? "_verification" : "";
  }
  const auto& computation = std::get<ComputationNode>(node.kind.value).kind.value;
  switch (computation.index()) {
    case 1:  // scripting
    case 2:  // synthetic data
      return "_container";
    case 4:  // matching
      return for_permissions ? "_match_filter_node" : "_match_node";
    default:  // sql, s3 sink
      return "";
  }
}

}  // namespace

std::string get_enclave_dependency_node_id_from_node(const Node& node) {
  return node.id + std::string(suffix_of(node, false));
}

std::string get_enclave_dependency_node_id_from_node_permissions(const Node& node) {
  return node.id + std::string(suffix_of(node, true));
}

std::optional<std::string> get_enclave_leaf_node_id_from_node(const Node& node) {
  const auto* leaf = std::get_if<LeafNode>(&node.kind.value);
  if (leaf == nullptr) return std::nullopt;
  return std::holds_alternative<TableLeafNode>(leaf->kind.value) ? node.id + "_leaf" : node.id;
}

std::vector<proto::data_room::Permission> get_basic_permissions(bool enable_development,
                                                                bool interactive) {
  namespace dr = proto::data_room;
  std::vector<dr::Permission> permissions = {
      {dr::RetrieveDataRoomStatusPermission{}}, {dr::RetrieveAuditLogPermission{}},
      {dr::RetrieveDataRoomPermission{}},       {dr::RetrievePublishedDatasetsPermission{}},
      {dr::DryRunPermission{}},                 {dr::CasAuxiliaryStatePermission{}},
      {dr::ReadAuxiliaryStatePermission{}},
  };
  if (enable_development) permissions.push_back({dr::ExecuteDevelopmentComputePermission{}});
  if (interactive) {
    permissions.push_back({dr::GenerateMergeSignaturePermission{}});
    permissions.push_back({dr::MergeConfigurationCommitPermission{}});
  }
  return permissions;
}

}  // namespace tzr::data_science::shared
