#pragma once
// The V9 records of the nodes that move data across the room's boundary:
// import and export connectors and dataset sinks.

#include "tzr/data_science/shared/builders/common.hpp"
#include "tzr/data_science/v9/shared/model.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader&, const v9::shared::ImportConnectorNodeV9&, Elements&,
                     const WorkerProtocols&, const NodeMapT&, const VersionProfile&) {
  throw CompileError("import connectors are not compiled by this build yet");
}
template <class NodeMapT>
void add_computation(const NodeHeader&, const v9::shared::ExportConnectorNodeV9&, Elements&,
                     const WorkerProtocols&, const NodeMapT&, const VersionProfile&) {
  throw CompileError("export connectors are not compiled by this build yet");
}
template <class NodeMapT>
void add_computation(const NodeHeader&, const v6::shared::DatasetSinkComputationNode&, Elements&,
                     const WorkerProtocols&, const NodeMapT&, const VersionProfile&) {
  throw CompileError("dataset sinks are not compiled by this build yet");
}

}  // namespace tzr::data_science::shared::builders
