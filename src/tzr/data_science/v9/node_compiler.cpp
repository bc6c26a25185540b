/*
 * Hands a V9 node to the shared builders under the caller's profile. The force-Spark flag travels
 * beside the profile because it varies by call, while a profile is a compile-time constant.
 */
#include "tzr/data_science/v9/node_compiler.hpp"

namespace tzr::data_science::v9::shared {

void add_node_configuration_elements_by(const ds::VersionProfile& profile, const NodeV9& node,
                                        Elements& elements, const WorkerProtocols& protocols,
                                        const NodeMapV9& nodes, bool force_spark_validation) {
  ds::builders::add_node(node, elements, protocols, nodes, profile,
                         {.force_spark_validation = force_spark_validation});
}

}  // namespace tzr::data_science::v9::shared
