/*
 * Lowers one V9 node by handing it to the shared add_node with v12's node_profile; the caller's
 * force_spark_validation is the one option set here.
 */
#include "tzr/data_science/v12/shared/node_compiler.hpp"

namespace tzr::data_science::v12::shared {

void add_node_configuration_elements(const NodeV9& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMapV9& nodes,
                                     bool force_spark_validation) {
  data_science::shared::builders::add_node(node, elements, protocols, nodes, node_profile,
                                           {.force_spark_validation = force_spark_validation});
}

}  // namespace tzr::data_science::v12::shared
