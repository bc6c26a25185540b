/*
 * Binds the shared V6 node compiler to validation generation v4 by passing it one constant
 * settings object, so v7 adds no lowering logic of its own.
 */
#include "tzr/data_science/v7/node_compiler.hpp"

#include "tzr/validation/v4/validation.hpp"

namespace tzr::data_science::v7::shared {

const v6::shared::NodeCompilerSettings V7_NODE_COMPILER{
    .table_validation = &validation::v4::add_nodes_for_validation, .force_spark_validation = false};

void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes) {
  // The fifth argument selects the shared overload that takes settings; the four-argument one
  // would compile with V6_NODE_COMPILER.
  v6::shared::add_node_configuration_elements(node, elements, enclave_specifications, nodes,
                                              V7_NODE_COMPILER);
}

}  // namespace tzr::data_science::v7::shared
