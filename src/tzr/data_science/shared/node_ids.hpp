#pragma once
// How compiled element ids derive from high-level node ids, and the
// permissions every participant of a data science room starts with.

#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/data_room/permission.hpp"

namespace tzr::data_science::shared {

// Lookups only: no result depends on the iteration order.
using NodeMap = std::unordered_map<std::string, Node>;

// The element whose result a dependant computation reads.
std::string get_enclave_dependency_node_id_from_node(const Node& node);
// The element that execute and retrieve-result permissions name.
std::string get_enclave_dependency_node_id_from_node_permissions(const Node& node);
// The dependant id of the node stored under `id`; none when there is no such node.
std::optional<std::string> get_enclave_dependency_node_id(const std::string& id,
                                                          const NodeMap& nodes);

std::vector<proto::data_room::Permission> get_basic_permissions(bool enable_development,
                                                                bool interactive);

}  // namespace tzr::data_science::shared
