#pragma once
// The node compiler and permission builder of data science v7: the V6 node
// model's compiler with validation generation v4 for table leaves, and its
// permission builder as it stands. The dependency helpers are the model's.

#include "tzr/data_science/v6/node_compiler.hpp"
#include "tzr/data_science/node_models/v6_to_v8/permissions.hpp"

namespace tzr::data_science::v7::shared {

using elements::Elements;
using elements::WorkerProtocols;
using v6::shared::construct_table_dependency_mappings;
using v6::shared::DependencyNodeIds;
using v6::shared::get_dependency_node_name;
using v6::shared::get_enclave_dependency_node_id_from_node;
using v6::shared::get_enclave_dependency_node_id_from_node_permissions;
using v6::shared::get_enclave_dependency_node_ids;
using v6::shared::get_enclave_leaf_node_id;
using v6::shared::NodeMapV6;
using v6::shared::NodeV6;
using v6::shared::resolve_dependency_node_ids;
using v6::shared::try_into_sink_input_v6;

using v6::shared::add_participant_permission_configuration_elements;
using v6::shared::add_permissions_for_validation_report;

// Table leaves are validated by generation v4; nothing forces Spark.
extern const v6::shared::NodeCompilerSettings V7_NODE_COMPILER;

// Appends the node's elements in its kind's order; the first failure is
// thrown as CompileError, elements appended before it stay.
void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes);

}  // namespace tzr::data_science::v7::shared
