/*
 * Runs the shared V6 node compiler with validation generation v6, taking the Spark choice from the
 * caller on each call.
 */
#include "tzr/data_science/v8/node_compiler.hpp"

#include "tzr/validation/v6/validation.hpp"

namespace tzr::data_science::v8::shared {

const v6::shared::NodeCompilerSettings V8_NODE_COMPILER{
    .table_validation = &validation::v6::add_nodes_for_validation, .force_spark_validation = false};

void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, bool force_spark_validation) {
  // The constant is copied so that the switch holds for this call alone; its own false is
  // overwritten either way.
  v6::shared::NodeCompilerSettings settings = V8_NODE_COMPILER;
  settings.force_spark_validation = force_spark_validation;
  v6::shared::add_node_configuration_elements(node, elements, enclave_specifications, nodes,
                                              settings);
}

}  // namespace tzr::data_science::v8::shared
