#pragma once
// The node compiler and permission builder of data science v8: v7's, with
// validation generation v6 for table leaves, which the force-Spark switch
// reaches.

#include "tzr/data_science/v7/node_compiler.hpp"

namespace tzr::data_science::v8::shared {

using v7::shared::construct_table_dependency_mappings;
using v7::shared::DependencyNodeIds;
using v7::shared::Elements;
using v7::shared::get_dependency_node_name;
using v7::shared::get_enclave_dependency_node_id_from_node;
using v7::shared::get_enclave_dependency_node_id_from_node_permissions;
using v7::shared::get_enclave_dependency_node_ids;
using v7::shared::get_enclave_leaf_node_id;
using v7::shared::NodeMapV6;
using v7::shared::NodeV6;
using v7::shared::resolve_dependency_node_ids;
using v7::shared::try_into_sink_input_v6;
using v7::shared::WorkerProtocols;

using v7::shared::add_participant_permission_configuration_elements;
using v7::shared::add_permissions_for_validation_report;

// Table leaves are validated by generation v6; the room's switch says
// whether that runs on Spark.
extern const v6::shared::NodeCompilerSettings V8_NODE_COMPILER;

// Appends the node's elements in its kind's order; the first failure is
// thrown as CompileError, elements appended before it stay. The room compile
// passes its configuration's force-Spark switch, a commit compile false.
void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, bool force_spark_validation);

}  // namespace tzr::data_science::v8::shared
