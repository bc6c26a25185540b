#pragma once
// Dataset sinks: one worker element that stores the result of the input node
// as a named dataset, encrypted with the key that the key node's result
// holds. Node models describe the input with SinkFile; the conversion of the
// input into the worker's SinkInput is shared with the room versions that
// build dataset sink configurations themselves.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/data_science/shared/builders/common.hpp"
#include "tzr/proto/workers/data_movement.hpp"

namespace tzr::data_science::shared::builders {

// How the input's result is taken: as it stands, or as a zip archive of which
// every file, or the named files, are stored.
using SinkFile = decltype(proto::workers::dataset_sink::SinkInput::file);

inline SinkFile raw_sink_file() { return proto::workers::dataset_sink::RawFile{}; }
inline SinkFile zip_all_sink_file() {
  return proto::workers::dataset_sink::ZipInput{.selection = proto::workers::dataset_sink::AllFiles{}};
}
// One entry per name, in order, duplicates kept.
SinkFile zip_files_sink_file(const std::vector<std::string>& names);

// The worker's input for the result of node `dependency`, read through the
// node's main id (its extra ids are not the sink's concern); "No node found
// for '<dependency>'" when there is no such node.
template <class NodeMapT>
proto::workers::dataset_sink::SinkInput make_sink_input(const std::string& dependency,
                                                        std::string dataset_name, SinkFile file,
                                                        const NodeMapT& nodes) {
  return proto::workers::dataset_sink::SinkInput{
      .dependency = dependency_node_ids(nodes, dependency).main_id,
      .dataset_name = std::move(dataset_name),
      .file = std::move(file)};
}

struct DatasetSinkRequest {
  const std::string& key_dependency;
  bool is_key_hex_encoded = false;
  const std::string& input_dependency;
  const std::string& dataset_name;
  SinkFile file;
  const std::optional<std::string>& dataset_import_id;
  const std::string& specification_id;
};

// Checks, in order: the key node, the input node, the specification. Lists
// the key node's ids (main, extra), then the input node's.
template <class NodeMapT>
void add_dataset_sink(const NodeHeader& node, DatasetSinkRequest request, Elements& elements,
                      const WorkerProtocols& protocols, const NodeMapT& nodes) {
  namespace sink = proto::workers::dataset_sink;
  std::vector<std::string> dependencies;
  std::string key =
      dependency_node_ids(nodes, request.key_dependency).add_to_dependencies(dependencies);
  dependency_node_ids(nodes, request.input_dependency).add_to_dependencies(dependencies);
  sink::DatasetSinkWorkerConfiguration configuration{
      .inputs = {},
      .encryption_key_dependency = std::move(key),
      .dataset_import_id = request.dataset_import_id,
      .is_key_hex_encoded = request.is_key_hex_encoded};
  configuration.inputs.push_back(make_sink_input(request.input_dependency, request.dataset_name,
                                                 std::move(request.file), nodes));
  resolve_specification(protocols, request.specification_id);
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id,
                    .node_name = node.name,
                    .config = proto::workers::encode_dataset_sink_worker_configuration(configuration),
                    .dependencies = std::move(dependencies),
                    .output_format = dr::ComputeNodeFormat::Raw,
                    .specification_id = request.specification_id},
      protocols));
}

}  // namespace tzr::data_science::shared::builders
