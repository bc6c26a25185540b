#pragma once
// Lowers one high-level node of a v0/v1 data science room into the compute
// elements the platform runs, appending them to the element list.

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared {

void add_node_configuration_elements(const Node& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMap& nodes);




}  // namespace tzr::data_science::shared
