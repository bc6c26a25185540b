/*
 * Turns one synthetic data node into two compiled elements, the second reading the first. Columns
 * flagged for masking go into an encoded configuration, and the container then gets that
 * configuration and the dependency's result as its two mounts. Both are added to the caller's
 * elements, linked by the configuration's id.
 */
#pragma once
// Synthetic data nodes: the synthesis configuration of the masked columns as a
// static content, then the container that generates the data from it and the
// dependency.

#include <string>
#include <utility>

#include "tzr/data_science/builders/common.hpp"
#include "tzr/proto/workers/synth_data.hpp"

namespace tzr::data_science::shared::builders {

// The cast keeps the number that to_sql_column_type gives, so the SQL and synthetic data enums
// must number their column types alike.
inline proto::workers::synth_data::ColumnDataType to_synth_column_type(ColumnDataType type) {
  return static_cast<proto::workers::synth_data::ColumnDataType>(to_sql_column_type(type));
}

template <class NodeMapT>
void add_computation(const NodeHeader& node, const SyntheticDataComputationNode& computation,
                     Elements& elements, const WorkerProtocols& protocols, const NodeMapT& nodes,
                     const VersionProfile& profile) {
  const std::string& static_spec = computation.static_content_specification_id;
  resolve_specification(protocols, static_spec);
  proto::workers::synth_data::SyntheticDataConfiguration configuration{
      .output_original_data_statistics = computation.output_original_data_statistics,
      .epsilon = computation.epsilon};
  for (const auto& column : computation.columns) {
    // Unmasked columns get no entry, so a column is known by its index, not by its place in the
    // list: of columns 0, 1 and 2 with only 2 masked, the list holds one entry with index 2.
    if (!column.should_mask_column) continue;
    configuration.columns.push_back(proto::workers::synth_data::Column{
        .index = column.index,
        .data_format =
            proto::workers::synth_data::ColumnFormat{
                .data_type = to_synth_column_type(column.data_format.data_type),
                .is_nullable = column.data_format.is_nullable},
        .mask = proto::workers::synth_data::ColumnMask{
            .mask_type = static_cast<proto::workers::synth_data::MaskType>(column.mask_type)}});
  }
  const std::string config_id = node.id + "_configuration";
  add_static_content_element(
      elements, config_id, node.name + "_configuration",
      proto::workers::synth_data::encode_synth_data_worker_configuration(configuration),
      static_spec, protocols);
  resolve_specification(protocols, computation.synth_specification_id);
  std::vector<std::string> dependencies = {config_id};
  // Appends the dependency's ids after the configuration's and returns the one to mount, so it
  // must run before the list is moved into the container.
  const std::string input =
      dependency_node_ids(nodes, computation.dependency, profile).add_to_dependencies(dependencies);
  const std::string command[] = {"generate-synth-data"};
  // The paths are fixed, so unlike in the SQLite builder no dependency name has to serve as a
  // path.
  const container::MountPoint mounts[] = {{.path = "config", .dependency = config_id},
                                          {.path = "input", .dependency = input}};
  add_container_element(elements, node.id + "_container", node.name, command, mounts,
                        std::move(dependencies),
                        {.logs_on_error = computation.enable_logs_on_error,
                         .logs_on_success = computation.enable_logs_on_success},
                        computation.synth_specification_id, protocols);
}

}  // namespace tzr::data_science::shared::builders
