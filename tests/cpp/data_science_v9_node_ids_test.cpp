// The compiled ids of V9 nodes, the table mappings of SQL nodes and the
// dataset sink worker's input.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data_science_v9_nodes.hpp"
#include "tzr/core/error.hpp"
#include "tzr/data_science/node_models/v9_to_v13/node_ids.hpp"

namespace {

namespace v9 = tzr::data_science::v9::shared;
namespace sink = tzr::proto::workers::dataset_sink;

using v9_nodes::computation;
using v9_nodes::leaf;

// One row of the id table. main and extra together form the expected DependencyNodeIds, permission
// is the id expected from the permissions lookup, and leaf is the expected leaf id, which is
// nullopt for computations.
struct Case {
  v9::NodeV9 node;
  std::string main;
  std::vector<std::string> extra;
  // Kept apart from main because the two can differ: the matching node "m" is depended on as
  // "m_match_node" but granted as "m_match_filter_node".
  std::string permission;
  std::optional<std::string> leaf;
};

// Node ids must stay unique across the rows, because the test below uses them as map keys and
// emplace drops a second node with the same key. The suffix depends on the node kind: the raw leaf
// "a" keeps its id, while the table leaf "t" turns into "t_validation" with "t_validation_check"
// as an extra, and "t_leaf" as its leaf id.
std::vector<Case> cases() {
  return {
      {leaf("a", false), "a", {}, "a", "a"},
      {leaf("t", true), "t_validation", {"t_validation_check"}, "t_validation", "t_leaf"},
      {computation<v9::SqlComputationNode>("q"), "q", {}, "q", std::nullopt},
      {computation<v9::SqliteComputationNode>("l"), "l_container", {}, "l_container", std::nullopt},
      {computation<v9::ScriptingComputationNodeV9>("s"),
       "s_container",
       {},
       "s_container",
       std::nullopt},
      {computation<v9::SyntheticDataComputationNode>("y"),
       "y_container",
       {},
       "y_container",
       std::nullopt},
      {computation<v9::S3SinkComputationNode>("k"), "k", {}, "k", std::nullopt},
      {computation<v9::MatchingComputationNode>("m"),
       "m_match_node",
       {},
       "m_match_filter_node",
       std::nullopt},
      {computation<v9::PostComputationNode>("p"), "p", {}, "p", std::nullopt},
      {computation<v9::PreviewComputationNode>("v"), "v", {}, "v", std::nullopt},
      {computation<v9::ImportConnectorNodeV9>("i"), "i", {}, "i", std::nullopt},
      {computation<v9::ExportConnectorNodeV9>("x"), "x", {}, "x", std::nullopt},
      {computation<v9::DatasetSinkComputationNode>("d"), "d", {}, "d", std::nullopt},
      {computation<v9::EnvironmentComputationNode>("e"),
       "e_env_create",
       {},
       "e_env_create",
       std::nullopt},
  };
}

TEST(DataScienceV9NodeIds, EachKindNamesItsCompiledElements) {
  v9::NodeMapV9 nodes;
  // The map is filled completely before anything is looked up. Each call of cases() builds a new
  // vector, which the range-for keeps alive for its whole loop, so c can be a reference.
  for (const auto& c : cases()) nodes.emplace(c.node.id, c.node);
  for (const auto& c : cases()) {
    // All rows share the same assertions, so a failure message needs the node id to show which row
    // broke.
    SCOPED_TRACE(c.node.id);
    const v9::DependencyNodeIds expected{.main_node_id = c.main, .extra_node_ids = c.extra};
    EXPECT_EQ(v9::get_enclave_dependency_node_id_from_node(c.node), expected);
    // The lookup by id must agree with the direct conversion above. It returns an optional, so
    // comparing it with a plain value also fails when the node was not found.
    EXPECT_EQ(v9::get_enclave_dependency_node_ids(c.node.id, nodes), expected);
    EXPECT_EQ(v9::get_enclave_dependency_node_id_from_node_permissions(c.node), c.permission);
    // A computation that is in the map gives nullopt here, just as an unknown id does below, so
    // callers cannot tell the two apart by this result.
    EXPECT_EQ(v9::get_enclave_leaf_node_id(c.node.id, nodes), c.leaf);
  }
  // An unknown id is an empty result for these two lookups, whereas the name lookup further down
  // throws.
  EXPECT_EQ(v9::get_enclave_dependency_node_ids("missing", nodes), std::nullopt);
  EXPECT_EQ(v9::get_enclave_leaf_node_id("missing", nodes), std::nullopt);
  EXPECT_EQ(v9::get_dependency_node_name("q", nodes), "Name of q");
  try {
    v9::get_dependency_node_name("missing", nodes);
    // Reached only when the call returns normally. It records a failure without throwing, so the
    // handler below does not run for it.
    ADD_FAILURE() << "no error";
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "Node not found");
  }
}

TEST(DataScienceV9NodeIds, IdsComeFromTheNodeNotTheMapKey) {
  v9::NodeMapV9 nodes;
  // The key and the node's id differ on purpose. Ids built from the lookup argument would start
  // with "key" instead of "t".
  nodes.emplace("key", leaf("t", true));
  EXPECT_EQ(v9::get_enclave_dependency_node_ids("key", nodes)->main_node_id, "t_validation");
  EXPECT_EQ(v9::get_enclave_leaf_node_id("key", nodes), "t_leaf");
}

TEST(DataScienceV9NodeIds, DependenciesAreAppendedAsGivenAndNeverMerged) {
  // Starting with an entry shows that ids are appended and existing content is kept.
  std::vector<std::string> dependencies{"first"};
  auto table = v9::get_enclave_dependency_node_id_from_node(leaf("t", true));
  // Consumes a copy, so that table still holds its ids for the next line, which moves them out.
  // The return value is the main id alone, although the extras are appended as well.
  EXPECT_EQ(v9::DependencyNodeIds(table).add_to_dependencies(dependencies), "t_validation");
  EXPECT_EQ(std::move(table).add_to_dependencies(dependencies), "t_validation");
  EXPECT_EQ(v9::get_enclave_dependency_node_id_from_node(leaf("a", false))
                .add_to_dependencies(dependencies),
            "a");
  // Each call appends the main id and then its extras: one initial entry, two for each use of the
  // table leaf and one for the raw leaf make six. The repeated pair stays.
  EXPECT_EQ(dependencies, (std::vector<std::string>{"first", "t_validation", "t_validation_check",
                                                    "t_validation", "t_validation_check", "a"}));
}

TEST(DataScienceV9NodeIds, TableMappings) {
  v9::NodeMapV9 nodes;
  nodes.emplace("t", leaf("t", true));
  nodes.emplace("m", computation<v9::MatchingComputationNode>("m"));
  // Node "t" appears under two table names, so the result must have one entry per mapping, in the
  // given order, and not one per node.
  const std::vector<v9::TableMapping> mappings{
      {.table_name = "a", .node_id = "t"},
      {.table_name = "b", .node_id = "m"},
      {.table_name = "c", .node_id = "t"},
  };
  const auto entries = v9::construct_table_dependency_mappings(mappings, nodes);
  // This has to be an ASSERT: the loop runs to entries.size() and indexes expected, so a fourth
  // entry would read past the end of that array.
  ASSERT_EQ(entries.size(), 3U);
  const struct {
    std::string node_id, main, table;
    std::vector<std::string> extra;
  } expected[] = {
      {"t", "t_validation", "a", {"t_validation_check"}},
      {"m", "m_match_node", "b", {}},
      {"t", "t_validation", "c", {"t_validation_check"}},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].node_id, expected[i].node_id);
    EXPECT_EQ(entries[i].ids.main_node_id, expected[i].main);
    EXPECT_EQ(entries[i].ids.extra_node_ids, expected[i].extra);
    EXPECT_EQ(entries[i].mapping.table, expected[i].table);
    // The mapping points at the compiled main id, not the node id: table "b" on node "m" depends
    // on "m_match_node". Extras appear only in ids.
    EXPECT_EQ(entries[i].mapping.dependency, expected[i].main);
  }
  EXPECT_TRUE(v9::construct_table_dependency_mappings({}, v9::NodeMapV9{}).empty());

  // The first mapping resolves and the second does not, so one bad entry fails the whole call. The
  // message names the node id "gone", not the table "b".
  const std::vector<v9::TableMapping> broken{{.table_name = "a", .node_id = "t"},
                                             {.table_name = "b", .node_id = "gone"}};
  try {
    v9::construct_table_dependency_mappings(broken, nodes);
    ADD_FAILURE() << "no error";
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "No node found for 'gone'");
  }
}

TEST(DataScienceV9NodeIds, DatasetSinkInput) {
  v9::NodeMapV9 nodes;
  nodes.emplace("t", leaf("t", true));
  nodes.emplace("s", computation<v9::ScriptingComputationNodeV9>("s"));
  using Files = std::vector<std::string>;
  // Fixes the dataset name so that the cases below vary only in dependency and input type.
  auto input = [](std::string dependency, v9::InputDataType type) {
    return v9::DatasetSinkInput{
        .dependency = std::move(dependency), .dataset_name = "set", .input_data_type = type};
  };

  // The node id "t" is replaced by its main id "t_validation"; the expected input does not carry
  // the extra check node.
  const auto raw = v9::try_into_sink_input_v9(input("t", {v9::InputDataType::Raw{}}), nodes);
  EXPECT_EQ(raw,
            (sink::SinkInput{
                .dependency = "t_validation", .dataset_name = "set", .file = sink::RawFile{}}));

  const auto all = v9::try_into_sink_input_v9(
      input("s", {v9::ZipInputDataType{v9::ZipInputDataType::All{}}}), nodes);
  EXPECT_EQ(all, (sink::SinkInput{.dependency = "s_container",
                                  .dataset_name = "set",
                                  .file = sink::ZipInput{.selection = sink::AllFiles{}}}));

  // A path listed twice is kept twice, and each entry leaves output_name unset.
  const auto files =
      v9::try_into_sink_input_v9(input("s", {v9::ZipInputDataType{Files{"a", "a"}}}), nodes);
  const sink::FileSelection selection{.files = {{.path = "a", .output_name = std::nullopt},
                                                {.path = "a", .output_name = std::nullopt}}};
  EXPECT_EQ(files, (sink::SinkInput{.dependency = "s_container",
                                    .dataset_name = "set",
                                    .file = sink::ZipInput{.selection = selection}}));

  // An empty file list stays an empty selection. It must not turn into AllFiles, which would pass
  // on the whole archive instead of nothing.
  const auto none = v9::try_into_sink_input_v9(input("s", {v9::ZipInputDataType{Files{}}}), nodes);
  EXPECT_EQ(none, (sink::SinkInput{.dependency = "s_container",
                                   .dataset_name = "set",
                                   .file = sink::ZipInput{.selection = sink::FileSelection{}}}));

  try {
    // The input type is valid here, so the unknown dependency alone causes the error.
    v9::try_into_sink_input_v9(input("gone", {v9::InputDataType::Raw{}}), nodes);
    ADD_FAILURE() << "no error";
  } catch (const tzr::CompileError& e) {
    EXPECT_EQ(e.message(), "No node found for 'gone'");
  }
}

}  // namespace
