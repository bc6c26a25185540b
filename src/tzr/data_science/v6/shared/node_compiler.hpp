#pragma once
// The node compiler of the V6 node model: one node into the configuration
// elements of the low-level room, appended to the caller's list. Rooms v6 to
// v8 share it and differ only in the settings below: the generation of the
// validation pipeline that checks table leaves, and whether that pipeline is
// told to run on Spark.

#include <vector>

#include "tzr/data_science/v6/shared/node_ids.hpp"
#include "tzr/elements/elements.hpp"
#include "tzr/validation/shared/nodes.hpp"

namespace tzr::data_science::v6::shared {

struct NodeCompilerSettings {
  validation::shared::Generation table_validation = nullptr;
  bool force_spark_validation = false;
};

// Rooms v6: validation generation v3, no force-Spark.
extern const NodeCompilerSettings V6_NODE_COMPILER;

// Appends the elements of `node` in their order; throws CompileError with the
// first failure (elements appended before it stay; callers drop the list).
void add_node_configuration_elements(const NodeV6& node, elements::Elements& elements,
                                     const elements::WorkerProtocols& enclave_specifications,
                                     const NodeMapV6& nodes, const NodeCompilerSettings& settings);

// The compiler of rooms v6.
inline void add_node_configuration_elements(const NodeV6& node, elements::Elements& elements,
                                            const elements::WorkerProtocols& enclave_specifications,
                                            const NodeMapV6& nodes) {
  add_node_configuration_elements(node, elements, enclave_specifications, nodes, V6_NODE_COMPILER);
}

}  // namespace tzr::data_science::v6::shared
