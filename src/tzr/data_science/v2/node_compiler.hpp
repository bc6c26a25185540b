#pragma once
// The V2 node model (rooms v2 to v5) as the shared builders compile it with
// v2's profile, and the names of its node-id and SQL helpers.

#include "tzr/data_science/builders/node.hpp"
#include "tzr/data_science/v2/records.hpp"
#include "tzr/data_science/v2/profile.hpp"

namespace tzr::data_science::v2 {

using shared::Elements;
using shared::WorkerProtocols;
using NodeModelV2 = shared::ProfiledNodeModel<NodeV2, profile>;

using shared::get_dependency_node_name;
using shared::get_enclave_dependency_node_id;
using shared::get_enclave_dependency_node_id_from_node;
using shared::get_enclave_dependency_node_id_from_node_permissions;
using shared::get_enclave_leaf_node_id;
using shared::get_enclave_leaf_node_id_from_node;
using shared::builders::construct_sql_worker_configuration;
using shared::builders::construct_table_dependency_mappings;
using shared::builders::TableDependencyEntry;

}  // namespace tzr::data_science::v2
