#pragma once
// The node settings of data science v0: the v0/v1 node model (table leaves
// checked by a SQL schema), S3 sinks to AWS without a region, no table grants.

#include "tzr/data_science/builders/node.hpp"

namespace tzr::data_science::v0 {

inline constexpr shared::VersionProfile profile{};

using NodeModelV0 = shared::ProfiledNodeModel<shared::Node, profile>;

}  // namespace tzr::data_science::v0
