#pragma once
// Lowers one high-level node of a v0/v1 data science room into the compute
// elements the platform runs, appending them to the element list.

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared {

void add_node_configuration_elements(const Node& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMap& nodes);




// The node model of rooms v0 and v1.
struct NodeModel {
  using Node = shared::Node;
  static void add_node(const Node& node, Elements& elements, const WorkerProtocols& protocols,
                       const NodeMap& nodes) {
    add_node_configuration_elements(node, elements, protocols, nodes);
  }
  static void add_participant(const Participant& participant,
                              std::vector<proto::data_room::Permission> basic, Elements& elements,
                              const NodeMap& nodes) {
    add_participant_permission_configuration_elements(participant, std::move(basic), elements,
                                                      nodes);
  }
};

}  // namespace tzr::data_science::shared
