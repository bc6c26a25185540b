#pragma once
// Preview nodes: an airlock that releases the output of the node it previews
// up to a quota of bytes. It names the element that the previewed node's
// dependants read; what they would also wait for is not its concern.

#include <cstdint>
#include <string>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"

namespace tzr::data_science::shared::builders {

// The airlock `node.id` over the main id of the previewed node ("No node found
// for '<id>'" when there is none). No enclave runs it, so no specification is
// looked up.
template <class NodeMapT>
void add_computation(const NodeHeader& node, const v6::shared::PreviewComputationNode& preview,
                     Elements& elements, const WorkerProtocols&, const NodeMapT& nodes,
                     const VersionProfile&) {
  std::string airlocked = dependency_node_ids(nodes, preview.dependency).main_node_id;
  elements.push_back(dr::ConfigurationElement{
      .id = node.id,
      .element = dr::ComputeNode{
          .node_name = node.name,
          .node = dr::ComputeNodeAirlock{.quota_bytes = preview.quota_bytes,
                                         .airlocked_dependency = std::move(airlocked)}}});
}

}  // namespace tzr::data_science::shared::builders
