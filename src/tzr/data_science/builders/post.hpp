#pragma once
// Post nodes: every node model that has them refuses them.

#include "tzr/data_science/builders/common.hpp"

namespace tzr::data_science::shared::builders {

template <class NodeMapT>
void add_computation(const NodeHeader&, const PostComputationNode&, Elements&,
                     const WorkerProtocols&, const NodeMapT&, const VersionProfile&) {
  throw CompileError("Post computation nodes no longer supported");
}

}  // namespace tzr::data_science::shared::builders
