#pragma once
// Small V9 nodes for the tests of the id rules and the participant grants.

#include <string>
#include <utility>

#include "tzr/data_science/node_models/v9_to_v13/model.hpp"

namespace v9_nodes {

namespace v9 = tzr::data_science::v9::shared;

inline v9::NodeV9 leaf(std::string id, bool table) {
  v9::LeafNodeV2 leaf{.is_required = true, .kind = {v9::RawLeafNode{}}};
  if (table) leaf.kind.value = v9::TableLeafNodeV2{};
  return v9::NodeV9{.id = std::move(id), .name = "Leaf", .kind = {std::move(leaf)}};
}

// A computation of the given kind with default contents, named "Name of <id>".
template <class Computation>
v9::NodeV9 computation(std::string id) {
  std::string name = "Name of " + id;
  return v9::NodeV9{.id = std::move(id),
                    .name = std::move(name),
                    .kind = {v9::ComputationNodeV9{.kind = {Computation{}}}}};
}

}  // namespace v9_nodes
