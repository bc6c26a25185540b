/*
 * Holds the v6 compiler settings and lowers a V6 node through the shared builders, with a profile
 * put together for each call.
 */
#include "tzr/data_science/v6/node_compiler.hpp"

#include "tzr/validation/v3/validation.hpp"

namespace tzr::data_science::v6::shared {

const NodeCompilerSettings V6_NODE_COMPILER{
    .table_validation = &validation::v3::add_nodes_for_validation, .force_spark_validation = false};

void add_node_configuration_elements(const NodeV6& node, elements::Elements& elements,
                                     const elements::WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, const NodeCompilerSettings& settings) {
  // The base profile has a null table_validation, so the caller's generation is set on a local
  // copy before add_node runs; force-Spark travels separately, as an option.
  ds::VersionProfile profile = v6_node_profile_base;
  profile.table_validation = settings.table_validation;
  ds::builders::add_node(node, elements, enclave_specifications, nodes, profile,
                         {.force_spark_validation = settings.force_spark_validation});
}

}  // namespace tzr::data_science::v6::shared
