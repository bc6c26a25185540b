/*
 * Compiles a v8 node by handing it to the v6 node compiler unchanged. What is fixed here is the
 * validation generation for tables, v6's; the force-Spark flag is passed through from the caller.
 */
#include "tzr/data_science/v8/shared/node_compiler.hpp"

#include "tzr/validation/v6/validation.hpp"

namespace tzr::data_science::v8::shared {

void add_node_configuration_elements(const NodeV6& node, Elements& elements,
                                     const WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, bool force_spark_validation) {
  v6::shared::add_node_configuration_elements(
      node, elements, enclave_specifications, nodes,
      {.table_validation = &validation::v6::add_nodes_for_validation,
       .force_spark_validation = force_spark_validation});
}

}  // namespace tzr::data_science::v8::shared
