// The compiled ids of V2 nodes, through the v2 lookups that the node
// compiler, the table mappings and the permission builders share.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tzr/core/error.hpp"
#include "tzr/data_science/v2/node_compiler.hpp"

namespace {

namespace v2 = tzr::data_science::v2;

// Gives a raw leaf unless `table` is set, which swaps the variant held in `leaf.kind.value`. The
// result is otherwise the same, so an id that differs between the two comes from the kind alone.
v2::NodeV2 leaf(std::string id, bool table) {
  v2::LeafNodeV2 leaf{.is_required = true, .kind = {v2::RawLeafNode{}}};
  if (table) leaf.kind.value = v2::TableLeafNodeV2{};
  return v2::NodeV2{.id = std::move(id), .name = "Leaf", .kind = {std::move(leaf)}};
}

// The kind's own record stays value-initialised: the expected ids rest on the node id and the
// kind, not on specifications or dependencies.
template <class Computation>
v2::NodeV2 computation(std::string id) {
  return v2::NodeV2{.id = std::move(id),
                    .name = "Computation",
                    .kind = {v2::ComputationNodeV2{.kind = {Computation{}}}}};
}

// One node with the id each lookup must give. `leaf` is empty for computations, where the leaf
// lookup must return nothing.
struct Case {
  v2::NodeV2 node;
  std::string dependency;
  std::string permission;
  std::optional<std::string> leaf;
};

// Matching is the one row whose dependency and permission ids differ: others read `m_match_node`,
// while permissions point at `m_match_filter_node`.
std::vector<Case> cases() {
  return {
      {leaf("a", false), "a", "a", "a"},
      {leaf("t", true), "t_validation_check", "t_validation_check", "t_leaf"},
      {computation<v2::SqlComputationNode>("q"), "q", "q", std::nullopt},
      {computation<v2::SqliteComputationNode>("l"), "l_container", "l_container", std::nullopt},
      {computation<v2::ScriptingComputationNode>("s"), "s_container", "s_container", std::nullopt},
      {computation<v2::SyntheticDataComputationNode>("y"), "y_container", "y_container",
       std::nullopt},
      {computation<v2::S3SinkComputationNode>("k"), "k", "k", std::nullopt},
      {computation<v2::MatchingComputationNode>("m"), "m_match_node", "m_match_filter_node",
       std::nullopt},
      {computation<v2::PostComputationNode>("p"), "p", "p", std::nullopt},
  };
}

TEST(DataScienceV2NodeIds, EachKindNamesItsCompiledElements) {
  v2::NodeMapV2 nodes;
  // The map is filled before any check, so every lookup by id runs with all the other kinds
  // present.
  for (const auto& c : cases()) nodes.emplace(c.node.id, c.node);
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.node.id);
    EXPECT_EQ(v2::get_enclave_dependency_node_id_from_node(c.node), c.dependency);
    EXPECT_EQ(v2::get_enclave_dependency_node_id_from_node_permissions(c.node), c.permission);
    EXPECT_EQ(v2::get_enclave_dependency_node_id(c.node.id, nodes), c.dependency);
    EXPECT_EQ(v2::get_enclave_leaf_node_id(c.node.id, nodes), c.leaf);
    EXPECT_EQ(v2::get_dependency_node_name(c.node.id, nodes), c.node.name);
  }
}

TEST(DataScienceV2NodeIds, UnknownIdsAreAbsentOrNotFound) {
  v2::NodeMapV2 nodes;
  nodes.emplace("t", leaf("t", true));
  // The miss must look the same in an empty map and in one holding a near match.
  for (const v2::NodeMapV2& map : {v2::NodeMapV2{}, nodes}) {
    // Keys compare exactly: "T" is not "t".
    EXPECT_EQ(v2::get_enclave_dependency_node_id("T", map), std::nullopt);
    EXPECT_EQ(v2::get_enclave_leaf_node_id("T", map), std::nullopt);
    try {
      v2::get_dependency_node_name("T", map);
      // Without this line a call that returned normally would let the test pass.
      ADD_FAILURE() << "expected a compile error";
    } catch (const tzr::CompileError& e) {
      EXPECT_EQ(e.message(), "Node not found");
    }
  }
}

}  // namespace
