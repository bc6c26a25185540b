#pragma once
// Dataset sinks: one worker element that stores the result of the input node
// as a named dataset, encrypted with the key that the key node's result
// holds. The V6 and V9 node models carry the same record and lower it alike.

#include <string>
#include <utility>
#include <vector>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dependency_node_ids.hpp"
#include "tzr/proto/workers/data_movement.hpp"

namespace tzr::data_science::shared::builders {

// Checks, in order: the key node, the input node, the specification. Lists
// the key node's ids (main, extra), then the input node's; the worker reads
// the input through its main id.
template <class NodeMapT>
void add_computation(const NodeHeader& node, const v6::shared::DatasetSinkComputationNode& sink,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile&) {
  namespace workers = proto::workers;
  std::vector<std::string> dependencies;
  std::string key = dependency_node_ids(nodes, sink.encryption_key_dependency.dependency)
                        .add_to_dependencies(dependencies);
  dependency_node_ids(nodes, sink.input.dependency).add_to_dependencies(dependencies);
  workers::dataset_sink::DatasetSinkWorkerConfiguration configuration{
      .inputs = {},
      .encryption_key_dependency = std::move(key),
      .dataset_import_id = sink.dataset_import_id,
      .is_key_hex_encoded = sink.encryption_key_dependency.is_key_hex_encoded};
  configuration.inputs.push_back(v6::shared::to_sink_input(sink.input, nodes));
  add_worker_element(
      elements,
      WorkerElement{.id = node.id,
                    .node_name = node.name,
                    .config = workers::encode_dataset_sink_worker_configuration(configuration),
                    .dependencies = std::move(dependencies),
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = sink.specification_id},
      protocols);
}

}  // namespace tzr::data_science::shared::builders
