// The node compilers of the V9 node model: v13's, and v9's (rooms v9 and
// v10), which differs in how table leaves are validated. Expected elements
// are written out from the node kinds' element lists; worker configurations
// are compared with the encoding of the configuration they must carry.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/assets/assets.hpp"
#include "tzr/core/error.hpp"
#include "tzr/data_science/v13/node_compiler.hpp"
#include "tzr/data_science/v9/node_compiler.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/synth_data.hpp"
#include "tzr/validation/env/python_env.hpp"
#include "tzr/validation/v11/validation.hpp"
#include "tzr/validation/v6/validation.hpp"

namespace {

namespace ds = tzr::data_science;
namespace v9 = tzr::data_science::v9::shared;
namespace dr = tzr::proto::data_room;
namespace container = tzr::proto::workers::container;
using Elements = std::vector<dr::ConfigurationElement>;
using Protocols = std::unordered_map<std::string, std::uint32_t>;
using Compiler = void (*)(const v9::NodeV9&, Elements&, const Protocols&, const v9::NodeMapV9&,
                          bool);

// Both compilers are held as plain function pointers of one type, so the same nodes can be run
// through either and the build breaks if one signature drifts from the other. The last argument
// asks for Spark validation; in these tests it changes what is expected only for table leaves.
constexpr Compiler v13_compiler = &ds::v13::shared::add_node_configuration_elements;
constexpr Compiler v9_compiler = &v9::add_node_configuration_elements;

// Each specification id has its own version number, so a check of a branch's protocol also shows
// which specification was looked up: an element compiled against "sql" must carry 5, one against
// "sqlite" 9. Keep the numbers distinct when adding an entry. "nope" must stay out of this map,
// because the failure tests use it as the id that cannot be found.
const Protocols protocols{{"static", 3},  {"py", 7},     {"sql", 5},    {"sqlite", 9},
                          {"script", 11}, {"synth", 13}, {"match", 17}, {"s3", 19}};

// ---- nodes ------------------------------------------------------------------------------

v9::NodeV9 raw_leaf(std::string id, std::string name, bool required = true) {
  // The requirement flag is a parameter so that a test can pass false and see it arrive unchanged
  // in the compiled leaf element.
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::LeafNodeV2{.is_required = required, .kind = {v9::RawLeafNode{}}}}};
}

// Builds a table with two columns: "a", which allows nulls, and "b", whose null rule keeps its
// default. expected_pipeline writes the same configuration out by hand, so a change to the columns
// or to allow_empty here has to be made there too. The drop flag has three states, since unset and
// false are separate inputs that must both end up as "do not drop".
v9::NodeV9 table_leaf(std::string id, std::string name, std::optional<bool> drop = std::nullopt,
                      std::string python = "py", bool required = true) {
  ds::shared::TableLeafNodeV2 table;
  table.columns.push_back({.name = "a", .data_format = {}, .validation = {}});
  table.columns.back().validation.name = "a";
  table.columns.back().validation.allow_null = true;
  table.columns.push_back({.name = "b", .data_format = {}, .validation = {}});
  table.columns.back().validation.name = "b";
  // The static-content specification is fixed while the Python one is a parameter, which lets a
  // test name an unknown Python specification and watch that lookup fail.
  table.validation_node = {.static_content_specification_id = "static",
                           .python_specification_id = std::move(python),
                           .validation = {},
                           .drop_invalid_rows = drop};
  table.validation_node.validation.allow_empty = false;
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::LeafNodeV2{.is_required = required, .kind = {std::move(table)}}}};
}

// Wraps any computation kind in the two layers a node needs, the computation node and its kind
// variant. The deduced type must be one of the alternatives of that variant, otherwise the call
// does not compile.
template <class Computation>
v9::NodeV9 computation(std::string id, std::string name, Computation kind) {
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::ComputationNodeV9{.kind = {std::move(kind)}}}};
}

v9::NodeMapV9 map_of(std::vector<v9::NodeV9> nodes) {
  v9::NodeMapV9 map;
  // Nodes are keyed by their own id, which is how dependencies name them. Passing node.id next to
  // std::move(node) works because the move is only a cast: the id is still intact when emplace
  // receives it.
  for (auto& node : nodes) map.emplace(node.id, std::move(node));
  return map;
}

// ---- reading elements ------------------------------------------------------------------------

const dr::ComputeNode& compute(const dr::ConfigurationElement& element) {
  // std::get throws std::bad_variant_access if the element holds another kind, which GoogleTest
  // reports as a failure of the running test. The returned reference points into the element, so
  // the element list must outlive it and must not grow meanwhile.
  return std::get<dr::ComputeNode>(element.element);
}
const dr::ComputeNodeBranch& branch(const dr::ConfigurationElement& element) {
  // Fits SQL, static-content, container and connector elements, which are branches. Leaves and the
  // preview's airlock are other alternatives of the same variant, and the tests read those from
  // compute() directly.
  return std::get<dr::ComputeNodeBranch>(compute(element).node);
}

// Keeps the order of the elements, so comparing the result with a written-out list checks the
// count, the ids and the order in one step.
std::vector<std::string> ids_of(const Elements& elements) {
  std::vector<std::string> ids;
  for (const auto& element : elements) ids.push_back(element.id);
  return ids;
}

// Runs f and hands back the text of the CompileError it must throw. Other exception types are not
// caught and fail the test through GoogleTest. Callers capture their element list by reference, so
// after this returns they can still inspect what had been appended before the throw.
std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const tzr::CompileError& error) {
    return error.message();
  }
  // Reached when f returns normally. The failure is non-fatal, so the test goes on with an empty
  // string, which then also differs from the expected message.
  ADD_FAILURE() << "no CompileError";
  return {};
}

// Checks what branch elements have in common: id, display name, absence of rate limiting,
// dependencies in order, output format, specification and protocol version. The encoded worker
// configuration is left to the callers, because its encoding depends on the worker.
void expect_branch(const dr::ConfigurationElement& element, const std::string& id,
                   const std::string& name, const std::vector<std::string>& dependencies,
                   dr::ComputeNodeFormat format, const std::string& specification,
                   std::uint32_t protocol) {
  SCOPED_TRACE(id);
  EXPECT_EQ(element.id, id);
  EXPECT_EQ(compute(element).node_name, name);
  EXPECT_FALSE(compute(element).rate_limiting.has_value());
  const auto& b = branch(element);
  EXPECT_EQ(b.dependencies, dependencies);
  EXPECT_EQ(b.output_format, format);
  EXPECT_EQ(b.attestation_specification_id, specification);
  // A fatal assertion guards the dereference on the next line. It returns from this helper only,
  // so the calling test continues; it also requires the helper to return void.
  ASSERT_TRUE(b.protocol.has_value());
  EXPECT_EQ(b.protocol->version, protocol);
}

// A static-content element has no dependencies and gives raw output. The defaults are the "static"
// entry of the protocols map and its version 3, so changing that entry means changing the default
// here.
void expect_static(const dr::ConfigurationElement& element, const std::string& id,
                   const std::string& name, std::string_view content,
                   const std::string& specification = "static", std::uint32_t protocol = 3) {
  expect_branch(element, id, name, {}, dr::ComputeNodeFormat::Raw, specification, protocol);
  // The expected content is encoded as a whole worker configuration and compared byte for byte, so
  // a single changed character in a script or JSON text shows up. The id is printed on a mismatch
  // because the bytes alone are hard to read.
  EXPECT_EQ(branch(element).config,
            container::encode_static_content_worker_configuration(
                {.kind = container::StaticContent{.content = tzr::proto::Bytes(content.begin(),
                                                                               content.end())}}))
      << id;
}

// Fills in what the expected containers share: output goes to "/output" and the memory and network
// settings are unset. Tests for nodes that ask for memory set those fields on the returned value.
// Matching and scripting nodes carry an output of "/ignored", and comparing with this image shows
// that it does not reach the container.
container::StaticImage image(std::vector<std::string> command,
                             std::vector<container::MountPoint> mounts, bool logs_on_error,
                             bool logs_on_success) {
  return {.command = std::move(command),
          .mount_points = std::move(mounts),
          .output_path = "/output",
          .enable_logs_on_error = logs_on_error,
          .enable_logs_on_success = logs_on_success,
          .minimum_container_memory_size = std::nullopt,
          .extra_chunk_cache_size_to_available_memory_ratio = std::nullopt,
          .network_access = std::nullopt};
}

// Container elements give zipped output. Dependencies and mount points are checked apart because
// they differ: a validation check such as "t_validation_check" is waited for as a dependency but
// is not mounted as a file.
void expect_container(const dr::ConfigurationElement& element, const std::string& id,
                      const std::string& name, const std::vector<std::string>& dependencies,
                      const std::string& specification, std::uint32_t protocol,
                      const container::StaticImage& expected) {
  expect_branch(element, id, name, dependencies, dr::ComputeNodeFormat::Zip, specification,
                protocol);
  EXPECT_EQ(branch(element).config,
            container::encode_container_worker_configuration({.static_image = expected}))
      << id;
}

struct Version {
  const char* name;
  Compiler compile;
};
// The table-leaf test picks entries by index, 0 for v13 and 1 for v9, so the order matters as well
// as the content.
const Version versions[] = {{"v13", v13_compiler}, {"v9", v9_compiler}};

// ---- dispatch and leaves --------------------------------------------------------------------

TEST(DataScienceV9NodeCompiler, RawLeafIsOneLeafElementWhateverTheMaps) {
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    // Both maps are empty, which shows that a raw leaf needs neither a specification nor another
    // node. The Spark flag is true here and still adds nothing beyond the one element.
    version.compile(raw_leaf("a", "Alpha", false), elements, {}, {}, true);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].id, "a");
    EXPECT_EQ(compute(elements[0]).node_name, "Alpha");
    EXPECT_EQ(std::get<dr::ComputeNodeLeaf>(compute(elements[0]).node).is_required, false);
  }
}

// The pipeline a table leaf must be followed by: the generation's nodes for
// prefix "t", validating "t_leaf", both enclaves named with the Python
// specification's protocol (the static-content specification is not looked up).
Elements expected_pipeline(tzr::validation::shared::Generation generation, bool force_spark,
                           bool drop) {
  // This configuration is the counterpart of table_leaf: "a" allows nulls, "b" is left at its
  // default and empty tables are refused. It is written out instead of being derived from the
  // node, so the conversion done by the compiler is what gets tested.
  tzr::validation_config::v0::ValidationConfigV0 config;
  config.columns.push_back({});
  config.columns.back().name = "a";
  config.columns.back().allow_null = true;
  config.columns.push_back({});
  config.columns.back().name = "b";
  config.table = tzr::validation_config::v0::TableValidationV0{};
  config.table->allow_empty = false;
  const tzr::validation_config::v0::ValidationConfig versioned{std::move(config)};
  // Generation starts from an empty list, so the result holds the table's own validation nodes
  // together with whatever a first table brings along. The leaf is absent, which is why the caller
  // strips it from the compiled list before comparing.
  Elements elements;
  generation(elements, {.prefix = "t",
                        .data_node_id = "t_leaf",
                        .config = versioned,
                        .static_content_specification_id = "static",
                        .static_content_protocol = 7,
                        .python_specification_id = "py",
                        .python_protocol = 7,
                        .should_write_parquet = false,
                        .force_spark_validation = force_spark,
                        .should_drop_invalid_rows = drop});
  return elements;
}

TEST(DataScienceV9NodeCompiler, TableLeafIsItsLeafThenTheVersionsValidationPipeline) {
  struct Case {
    Version version;
    std::optional<bool> drop;
    bool force_spark;
    tzr::validation::shared::Generation generation;
    bool drop_passed;
  };
  // Tables compiled by v13 are validated by the v11 generation, those compiled by v9 by the v6
  // generation. The pairing is written into the cases below, so a compiler that switched
  // generation would fail the comparison.
  const auto v11 = &tzr::validation::v11::add_nodes_for_validation;
  const auto v6 = &tzr::validation::v6::add_nodes_for_validation;
  // For v13 an unset flag and false both reach the generation as false, and true is passed on,
  // with and without forced Spark. The v9 rows stop at unset and false because v9 refuses true,
  // which has its own test further down.
  const Case cases[] = {
      {versions[0], std::nullopt, false, v11, false}, {versions[0], false, true, v11, false},
      {versions[0], true, false, v11, true},          {versions[0], true, true, v11, true},
      {versions[1], std::nullopt, true, v6, false},   {versions[1], false, false, v6, false},
  };
  for (const auto& c : cases) {
    // The trace names the failing row. std::to_string prints a bool as 0 or 1, so the third row
    // reads "v13 drop=1 force=0" and a row with no flag reads "drop=none".
    SCOPED_TRACE(std::string(c.version.name) +
                 " drop=" + (c.drop ? std::to_string(*c.drop) : "none") +
                 " force=" + std::to_string(c.force_spark));
    Elements elements;
    c.version.compile(table_leaf("t", "Table", c.drop, "py", false), elements, protocols, {},
                      c.force_spark);
    // The list must hold at least the leaf before elements[0] is read and before begin() + 1 is
    // formed below, so this assertion has to be fatal.
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].id, "t_leaf");
    EXPECT_EQ(compute(elements[0]).node_name, "Table_leaf");
    EXPECT_EQ(std::get<dr::ComputeNodeLeaf>(compute(elements[0]).node).is_required, false);
    // Everything after the leaf must equal the generated pipeline, element by element, so an extra
    // or reordered element fails as well.
    const Elements pipeline(elements.begin() + 1, elements.end());
    EXPECT_EQ(pipeline, expected_pipeline(c.generation, c.force_spark, c.drop_passed));
  }
}

TEST(DataScienceV9NodeCompiler, TablesShareTheRoomsValidationNodes) {
  Elements elements;
  v13_compiler(table_leaf("t", "T"), elements, protocols, {}, false);
  // Marks where the second table starts. The compiler appends to a list that already holds the
  // first table's nodes, and all the ids added from here on begin with "u_": nodes that belong to
  // the room as a whole are not added again. Compiling "u" into a fresh list would not show this.
  const auto first = elements.size();
  v13_compiler(table_leaf("u", "U"), elements, protocols, {}, false);
  const auto ids = ids_of(elements);
  EXPECT_EQ(std::vector<std::string>(ids.begin() + first, ids.end()),
            (std::vector<std::string>{"u_leaf", "u_validation_args", "u_validation_config",
                                      "u_validation", "u_validation_log", "u_validation_report",
                                      "u_validation_check"}));
}

TEST(DataScienceV9NodeCompiler, TableLeafWithoutItsPythonSpecificationFailsAfterItsLeaf) {
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    // The Python specification is looked up once the leaf has been appended, so "t_leaf" stays
    // behind when the lookup throws. A caller that catches the error must not assume the list is
    // unchanged. The wording also differs from other nodes, naming a "python enclave
    // specification".
    EXPECT_EQ(message_of([&] {
                version.compile(table_leaf("t", "T", std::nullopt, "nope"), elements, protocols, {},
                                false);
              }),
              "No python enclave specification found for 'nope'");
    EXPECT_EQ(ids_of(elements), std::vector<std::string>{"t_leaf"});
  }
}

TEST(DataScienceV9NodeCompiler, V9RefusesDroppingInvalidRowsBeforeAnything) {
  Elements elements;
  // The node has a second fault, an unknown Python specification with an empty protocols map.
  // Getting the message about dropping rows shows that this refusal comes before the lookup, and
  // the empty list shows that it comes before the leaf as well.
  EXPECT_EQ(
      message_of([&] { v9_compiler(table_leaf("t", "T", true, "nope"), elements, {}, {}, false); }),
      "Validation for table node within a V9 DCR does not support dropping invalid rows");
  EXPECT_TRUE(elements.empty());
}

// ---- data nodes -----------------------------------------------------------------------------

namespace sql = tzr::proto::workers::sql;

v9::NodeMapV9 inputs() {
  // Three inputs that resolve differently. Table "t" is read through "t_validation" and brings the
  // extra id "t_validation_check"; raw leaf "r" and SQL node "s" are read through their own ids
  // with no extras. Only this map is handed to the compiler, so the elements of these nodes need
  // not exist in the list.
  return map_of({table_leaf("t", "T"), raw_leaf("r", "R"),
                 computation("s", "S", ds::shared::SqlComputationNode{.specification_id = "sql"})});
}

TEST(DataScienceV9NodeCompiler, SqlReadsEachTableThroughItsMainIdAndWaitsForItsExtras) {
  // Table names differ from node ids and node names, so the expected mapping shows which is used:
  // "sales" maps to "t_validation". The privacy filter has a minimum of 0 to show that a filter
  // set to zero is still sent and not treated as absent.
  const auto node =
      computation("q", "Q",
                  ds::shared::SqlComputationNode{
                      .specification_id = "sql",
                      .statement = "SELECT 1",
                      .privacy_filter = ds::shared::SqlNodePrivacyFilter{.minimum_rows_count = 0},
                      .dependencies = {{.table_name = "sales", .node_id = "t"},
                                       {.table_name = "raw", .node_id = "r"}}});
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    version.compile(node, elements, protocols, inputs(), true);
    ASSERT_EQ(elements.size(), 1u);
    // The extras of a node directly follow its main id, so "t_validation_check" stands before "r".
    // It is missing from the table mapping below, which names main ids only: the worker waits for
    // the check but does not read it as a table.
    expect_branch(elements[0], "q", "Q", {"t_validation", "t_validation_check", "r"},
                  dr::ComputeNodeFormat::Zip, "sql", 5);
    EXPECT_EQ(
        branch(elements[0]).config,
        sql::encode_sql_worker_configuration(
            {.configuration = sql::SqlComputation{
                 .statement = "SELECT 1",
                 .privacy_filter = sql::PrivacyFilter{.minimum_rows_count = 0},
                 .constraints = {},
                 .table_dependency_mappings = {{.table = "sales", .dependency = "t_validation"},
                                               {.table = "raw", .dependency = "r"}}}}));
  }
}

TEST(DataScienceV9NodeCompiler, SqliteMountsItsInputsByNameAndAsksForTwoGibibytes) {
  const auto node = computation(
      "x", "X",
      ds::shared::SqliteComputationNode{.static_content_specification_id = "static",
                                        .sqlite_specification_id = "sqlite",
                                        .statement = "SELECT *",
                                        .dependencies = {{.table_name = "a", .node_id = "s"},
                                                         {.table_name = "b", .node_id = "t"}},
                                        .enable_logs_on_error = true,
                                        .enable_logs_on_success = false});
  // The container reads its SQL configuration from a file, so the encoded configuration becomes
  // the content of a static element. These bytes are encoded again, as static content, when
  // expect_static compares them.
  const auto configuration = sql::encode_sql_worker_configuration(
      {.configuration = sql::SqlComputation{
           .statement = "SELECT *",
           .privacy_filter = std::nullopt,
           .constraints = {},
           .table_dependency_mappings = {{.table = "a", .dependency = "s"},
                                         {.table = "b", .dependency = "t_validation"}}}});
  // Inputs are mounted under the display names of their nodes, not under ids or table names: node
  // "s" named "S" becomes path "S" and "--input S". The configuration file follows the same
  // pattern, with the node's name plus "_configuration" as path and its id plus "_configuration"
  // as dependency.
  auto expected =
      image({"run-sql-worker", "--input", "S", "--input", "T", "--config", "X_configuration"},
            {{.path = "S", .dependency = "s"},
             {.path = "T", .dependency = "t_validation"},
             {.path = "X_configuration", .dependency = "x_configuration"}},
            true, false);
  // Two gibibytes is 2 * 1024 * 1024 * 1024 = 2147483648 bytes, one more than a signed 32-bit
  // integer can hold, hence the unsigned literal.
  expected.minimum_container_memory_size = 2147483648u;
  expected.extra_chunk_cache_size_to_available_memory_ratio = 1.0f;
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    version.compile(node, elements, protocols, inputs(), false);
    ASSERT_EQ(elements.size(), 2u);
    expect_static(elements[0], "x_configuration", "X_configuration",
                  std::string_view(reinterpret_cast<const char*>(configuration.data()),
                                   configuration.size()));
    // Unlike the SQL node, the main ids come first, then the configuration, and the extra
    // "t_validation_check" goes last. The comparison is ordered, so merging the two ways of
    // listing dependencies would break one of the tests.
    expect_container(elements[1], "x_container", "X",
                     {"s", "t_validation", "x_configuration", "t_validation_check"}, "sqlite", 9,
                     expected);

    // Works on a copy so that the next version starts from the intact node. The container's
    // specification is looked up after the configuration element has been appended, which is why
    // "x_configuration" remains after the error.
    auto missing = node;
    std::get<ds::shared::SqliteComputationNode>(
        std::get<v9::ComputationNodeV9>(missing.kind.value).kind.value)
        .sqlite_specification_id = "nope";
    Elements partial;
    EXPECT_EQ(message_of([&] { version.compile(missing, partial, protocols, inputs(), false); }),
              "No enclave specification found for 'nope'");
    EXPECT_EQ(ids_of(partial), std::vector<std::string>{"x_configuration"});
  }
}

TEST(DataScienceV9NodeCompiler, SyntheticDataConfiguresOnlyItsMaskedColumns) {
  namespace synth = tzr::proto::workers::synth_data;
  // One column is kept and one is masked, and both name a mask type, so it is the
  // should_mask_column flag that decides what is sent. The masked column has no name, which is
  // accepted because the configuration identifies columns by index.
  ds::shared::SyntheticDataComputationNode synthetic{
      .static_content_specification_id = "static",
      .synth_specification_id = "synth",
      .columns = {{.index = 0,
                   .name = "kept",
                   .should_mask_column = false,
                   .data_format = {},
                   .mask_type = ds::shared::MaskType::Name},
                  {.index = 4,
                   .name = std::nullopt,
                   .should_mask_column = true,
                   .data_format = {.is_nullable = true,
                                   .data_type = ds::shared::ColumnDataType::Float},
                   .mask_type = ds::shared::MaskType::Email}},
      .dependency = "t",
      .output_original_data_statistics = true,
      .epsilon = 0.5f,
      .enable_logs_on_error = false,
      .enable_logs_on_success = true};
  // The unmasked column 0 is left out and the masked one keeps its index 4 instead of being
  // renumbered to 0. The enum numbers are written out: Float must be encoded as data type 2 and
  // Email as mask type 7.
  const auto configuration = synth::encode_synth_data_worker_configuration(
      {.columns = {{.index = 4,
                    .data_format = synth::ColumnFormat{.data_type = synth::ColumnDataType{2},
                                                       .is_nullable = true},
                    .mask = synth::ColumnMask{.mask_type = synth::MaskType{7}}}},
       .output_original_data_statistics = true,
       .epsilon = 0.5f});
  Elements elements;
  v13_compiler(computation("y", "Y", synthetic), elements, protocols, inputs(), true);
  ASSERT_EQ(elements.size(), 2u);
  expect_static(
      elements[0], "y_configuration", "Y_configuration",
      std::string_view(reinterpret_cast<const char*>(configuration.data()), configuration.size()));
  // Here the configuration comes before the input's ids, the reverse of the SQLite node. The mount
  // paths are the fixed words "config" and "input" and not node names, since there is exactly one
  // input. The two log flags differ, so swapping them would be noticed.
  expect_container(elements[1], "y_container", "Y",
                   {"y_configuration", "t_validation", "t_validation_check"}, "synth", 13,
                   image({"generate-synth-data"},
                         {{.path = "config", .dependency = "y_configuration"},
                          {.path = "input", .dependency = "t_validation"}},
                         false, true));

  // The configuration is appended before the container's specification is looked up, so it
  // outlives the failure. This part runs through v9 while the success above runs through v13.
  synthetic.synth_specification_id = "nope";
  Elements partial;
  EXPECT_EQ(message_of([&] {
              v9_compiler(computation("y", "Y", synthetic), partial, protocols, inputs(), false);
            }),
            "No enclave specification found for 'nope'");
  EXPECT_EQ(ids_of(partial), std::vector<std::string>{"y_configuration"});
}

TEST(DataScienceV9NodeCompiler, S3SinkListsOnlyTheElementsItReads) {
  namespace s3 = tzr::proto::workers::s3_sink;
  // The region is empty on purpose of the two halves of this test: a GCS sink compiles with it, an
  // AWS sink does not.
  ds::shared::S3SinkComputationNode sink{.specification_id = "s3",
                                         .endpoint = "https://e",
                                         .region = "",
                                         .credentials_dependency_id = "r",
                                         .upload_dependency_id = "t",
                                         .s3_provider = ds::shared::S3Provider::Gcs};
  Elements elements;
  v13_compiler(computation("k", "K", sink), elements, protocols, inputs(), false);
  ASSERT_EQ(elements.size(), 1u);
  // The upload is table "t", yet "t_validation_check" is not in the list: a sink depends on the
  // credentials and on the main id of what it uploads, with the credentials first.
  expect_branch(elements[0], "k", "K", {"r", "t_validation"}, dr::ComputeNodeFormat::Raw, "s3", 19);
  EXPECT_EQ(branch(elements[0]).config,
            tzr::proto::workers::encode_s3_sink_worker_configuration(
                {.endpoint = "https://e",
                 .region = "",
                 .objects = {s3::S3Object{.dependency = "t_validation",
                                          .format = s3::ZipObject{.kind = s3::AllFiles{}}}},
                 .s3_provider = tzr::proto::workers::S3Provider::Gcs,
                 .credentials = s3::UserCredentials{.dependency = "r"}}));

  // Only the provider changes, so the still empty region is what causes the refusal. It happens
  // before anything is appended, and both versions behave alike.
  sink.s3_provider = ds::shared::S3Provider::Aws;
  for (const auto& version : versions) {
    Elements failed;
    EXPECT_EQ(message_of([&] {
                version.compile(computation("k", "K", sink), failed, protocols, inputs(), false);
              }),
              "AWS S3Sink Computation requires region to be set");
    EXPECT_TRUE(failed.empty());
  }
}

TEST(DataScienceV9NodeCompiler, PostIsRefusedAndPreviewIsAnAirlockOverTheMainId) {
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    EXPECT_EQ(message_of([&] {
                version.compile(computation("p", "P", ds::shared::PostComputationNode{}), elements,
                                protocols, inputs(), false);
              }),
              "Post computation nodes no longer supported");
    EXPECT_TRUE(elements.empty());

    // The protocols map is empty because an airlock names no enclave specification. The quota is
    // the largest 64-bit value, which must come through without being narrowed or capped, and the
    // airlock points at the table's main id without its check.
    version.compile(
        computation("v", "V",
                    v9::PreviewComputationNode{.dependency = "t", .quota_bytes = UINT64_MAX}),
        elements, {}, inputs(), false);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].id, "v");
    EXPECT_EQ(compute(elements[0]).node_name, "V");
    const auto& airlock = std::get<dr::ComputeNodeAirlock>(compute(elements[0]).node);
    EXPECT_EQ(airlock.quota_bytes, UINT64_MAX);
    EXPECT_EQ(airlock.airlocked_dependency, "t_validation");

    EXPECT_EQ(message_of([&] {
                version.compile(
                    computation("v", "V", v9::PreviewComputationNode{.dependency = "z"}), elements,
                    {}, inputs(), false);
              }),
              "No node found for 'z'");
  }
}

// ---- matching -------------------------------------------------------------------------------

std::string_view text_of(const tzr::proto::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(DataScienceV9NodeCompiler, MatchingShipsItsConfigurationAndScriptsAroundTwoContainers) {
  // The given configuration already has a "round" of 7 and no epsilon, sensitivity or paths. That
  // makes visible which fields the compiler overwrites, which it adds and which it leaves alone.
  ds::shared::MatchingComputationNode matching{
      .static_content_specification_id = "static",
      .specification_id = "match",
      .output = "/ignored",
      .dependencies = {"t", "r"},
      .config = R"({"query":{"==":[{"var":"a"},{"var":"b"}]},"round":7})",
      .enable_logs_on_error = true,
      .enable_logs_on_success = true};
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    version.compile(computation("m", "M", matching), elements, protocols, inputs(), false);
    ASSERT_EQ(elements.size(), 5u);
    // "query" is passed through, "round" goes from 7 to 100, and epsilon 1 and sensitivity 10 are
    // added. "dependency_paths" holds the display names "T" and "R" in dependency order; they must
    // equal the mount paths of the match container below, or the script would not find its inputs.
    // The text is compared exactly, key order and spacing included.
    expect_static(
        elements[0], "m_matching_config", "m_matching_config",
        R"({"query":{"==":[{"var":"a"},{"var":"b"}]},"round":100,"epsilon":1,"sensitivity":10,"dependency_paths":["T","R"]})");
    expect_static(elements[1], "m_script", "m_script", tzr::assets::get("matching/match.py"));
    // The first container waits for the inputs with their extras, then for the configuration and
    // the script. The extra "t_validation_check" is again a dependency without a mount point.
    expect_container(
        elements[2], "m_match_node", "m_match_node",
        {"t_validation", "t_validation_check", "r", "m_matching_config", "m_script"}, "match", 17,
        image({"python3", "/input/match.py"},
              {{.path = "T", .dependency = "t_validation"},
               {.path = "R", .dependency = "r"},
               {.path = "matching_node_config.json", .dependency = "m_matching_config"},
               {.path = "match.py", .dependency = "m_script"}},
              true, true));
    expect_static(elements[3], "m_match_filter_script", "m_match_filter_script",
                  tzr::assets::get("matching/match_filter.py"));
    // The second container depends on the first one's result and on its own script, not on the
    // inputs. It alone carries the node's display name "M"; the other four elements use their id
    // as name.
    expect_container(elements[4], "m_match_filter_node", "M",
                     {"m_match_node", "m_match_filter_script"}, "match", 17,
                     image({"python3", "/input/match_filter.py"},
                           {{.path = "match_results", .dependency = "m_match_node"},
                            {.path = "match_filter.py", .dependency = "m_match_filter_script"}},
                           true, true));
  }

  // Each row pairs one change to a valid node with the message it must cause and the ids that must
  // be left in the list after the throw.
  struct Failure {
    std::function<void(ds::shared::MatchingComputationNode&)> change;
    std::string message;
    std::vector<std::string> left;
  };
  // Dependencies, the static-content specification and the JSON text fail with nothing appended,
  // even when the first dependency "t" did resolve. The container's specification is looked up
  // later, when the configuration and the script are already in the list. Two rows share one
  // message, so the remaining ids are what tells them apart.
  const Failure failures[] = {
      {[](auto& m) {
         m.dependencies = {"t", "zz"};
       },
       "No node found for 'zz'",
       {}},
      {[](auto& m) { m.static_content_specification_id = "nope"; },
       "No enclave specification found for 'nope'",
       {}},
      {[](auto& m) { m.config = "{"; }, "Failed to deserialise Match node config", {}},
      {[](auto& m) { m.specification_id = "nope"; },
       "No enclave specification found for 'nope'",
       {"m_matching_config", "m_script"}},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.message);
    // A fresh copy per row keeps one change from leaking into the next.
    auto changed = matching;
    failure.change(changed);
    Elements elements;
    EXPECT_EQ(message_of([&] {
                v13_compiler(computation("m", "M", changed), elements, protocols, inputs(), false);
              }),
              failure.message);
    EXPECT_EQ(ids_of(elements), failure.left);
  }
}

// ---- scripting and environments ---------------------------------------------------------------

v9::ScriptingComputationNodeV9 python_script(std::optional<std::string> environment) {
  v9::ScriptingComputationNodeV9 script;
  script.static_content_specification_id = "static";
  script.scripting_specification_id = "script";
  // The environment id lives inside the Python options, so replacing the language with R also
  // discards it.
  script.scripting_language.value = v9::PythonOptions{.custom_virtual_environment_id = environment};
  script.output = "/ignored";
  script.main_script = {.name = "main.py", .content = "print(1)"};
  script.additional_scripts = {{.name = "util.py", .content = "X = 1"}};
  script.dependencies = {"t", "r"};
  script.enable_logs_on_error = true;
  script.enable_logs_on_success = false;
  return script;
}

TEST(DataScienceV9NodeCompiler, PythonRunsInsideTheSafeErrorWrapperAndItsEnvironment) {
  const auto wrapper = tzr::assets::get("scripting/safe_error_wrapper.py");
  // Pins the size of the bundled wrapper asset. An edit to that asset has to update this number,
  // even though the comparison below uses the asset's current content.
  EXPECT_EQ(wrapper.size(), 277u);
  auto script = python_script("env");
  script.minimum_container_memory_size = 1024;
  // The wrapper is mounted as "script.py", where the command expects the entry point, and the
  // user's own code moves to "__main_script.py". Additional scripts go below "code/". With an
  // environment set, bash runs the activation script and receives the entry point as its argument,
  // and two more mounts supply the environment and that activation script.
  auto expected = image({"bash", "/input/env_activation.sh", "/input/script.py"},
                        {{.path = "script.py", .dependency = "s_main_script"},
                         {.path = "code/util.py", .dependency = "s_script_0"},
                         {.path = "T", .dependency = "t_validation"},
                         {.path = "R", .dependency = "r"},
                         {.path = "__main_script.py", .dependency = "s_main_script_wrapped"},
                         {.path = "custom_environment", .dependency = "env_env_create"},
                         {.path = "env_activation.sh", .dependency = "env_env_activation_script"}},
                        true, false);
  expected.minimum_container_memory_size = 1024;
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    // No node "env" exists: the environment is found through its ids only.
    version.compile(computation("s", "S", script), elements, protocols, inputs(), false);
    // Additional scripts are appended first, then the wrapper, which takes the id and name of the
    // main script, then the user's code under the "_wrapped" id. The container's dependency list
    // uses another order, with the main script ahead of "s_script_0".
    ASSERT_EQ(elements.size(), 4u);
    expect_static(elements[0], "s_script_0", "util.py", "X = 1");
    expect_static(elements[1], "s_main_script", "main.py", wrapper);
    expect_static(elements[2], "s_main_script_wrapped", "main.py_wrapped", "print(1)");
    expect_container(elements[3], "s_container", "S",
                     {"s_main_script", "s_script_0", "t_validation", "t_validation_check", "r",
                      "s_main_script_wrapped", "env_env_create", "env_env_activation_script"},
                     "script", 11, expected);
  }

  // Without an environment the script is still wrapped, but python is started directly, the two
  // environment ids disappear from dependencies and mounts, and the memory request stays unset.
  Elements plain;
  v13_compiler(computation("s", "S", python_script(std::nullopt)), plain, protocols, inputs(),
               false);
  ASSERT_EQ(plain.size(), 4u);
  expect_container(plain[3], "s_container", "S",
                   {"s_main_script", "s_script_0", "t_validation", "t_validation_check", "r",
                    "s_main_script_wrapped"},
                   "script", 11,
                   image({"python", "/input/script.py"},
                         {{.path = "script.py", .dependency = "s_main_script"},
                          {.path = "code/util.py", .dependency = "s_script_0"},
                          {.path = "T", .dependency = "t_validation"},
                          {.path = "R", .dependency = "r"},
                          {.path = "__main_script.py", .dependency = "s_main_script_wrapped"}},
                         true, false));
}

TEST(DataScienceV9NodeCompiler, RScriptsRunUnwrapped) {
  auto script = python_script("env");
  // Assigning R replaces the Python options, environment id included, so no environment mounts are
  // expected. With the dependencies cleared as well, an empty node map is enough.
  script.scripting_language.value = v9::ScriptingLanguageV9::R{};
  script.additional_scripts.clear();
  script.dependencies.clear();
  Elements elements;
  v13_compiler(computation("s", "S", script), elements, protocols, {}, false);
  ASSERT_EQ(elements.size(), 2u);
  // The main script is sent as written and no "_wrapped" element appears. Its element keeps the
  // given name "main.py", while the container mounts it as "script.R", so the display name has no
  // influence on the path.
  expect_static(elements[0], "s_main_script", "main.py", "print(1)");
  expect_container(elements[1], "s_container", "S", {"s_main_script"}, "script", 11,
                   image({"Rscript", "/input/script.R"},
                         {{.path = "script.R", .dependency = "s_main_script"}}, true, false));
}

TEST(DataScienceV9NodeCompiler, ScriptingFailuresKeepWhatWasAppended) {
  struct Failure {
    std::function<void(v9::ScriptingComputationNodeV9&)> change;
    std::string message;
    std::vector<std::string> left;
  };
  // The static scripts are appended before dependencies are resolved and before the container's
  // specification is looked up, so both of those failures leave these three ids behind. Matching
  // nodes differ: there an unknown dependency fails with nothing appended.
  const std::vector<std::string> statics = {"s_script_0", "s_main_script", "s_main_script_wrapped"};
  // An unknown dependency gives "Node not found" without the id, unlike the "No node found for
  // '...'" of other computations. The messages are compared exactly, so unifying the wording means
  // updating these rows.
  const Failure failures[] = {
      {[](auto& s) { s.static_content_specification_id = "nope"; },
       "No enclave specification found for 'nope'",
       {}},
      {[](auto& s) {
         s.dependencies = {"r", "missing"};
       },
       "Node not found", statics},
      {[](auto& s) { s.scripting_specification_id = "nope"; },
       "No enclave specification found for 'nope'", statics},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.message);
    auto script = python_script(std::nullopt);
    failure.change(script);
    Elements elements;
    EXPECT_EQ(message_of([&] {
                v9_compiler(computation("s", "S", script), elements, protocols, inputs(), false);
              }),
              failure.message);
    EXPECT_EQ(ids_of(elements), failure.left);
  }
}

TEST(DataScienceV9NodeCompiler, EnvironmentNodesBuildTheEnvironmentNamedAfterTheirId) {
  v9::EnvironmentComputationNode environment{
      .kind = {{v9::PythonEnvironmentComputationNode{
          .static_content_specification_id = "static",
          .scripting_specification_id = "script",
          .requirements_txt_content = "pandas==2.0\n",
          .minimum_container_memory_size = std::nullopt,
          .extra_chunk_cache_size_to_available_memory_ratio = 0.5f}}}};
  // The expected elements come from the shared environment helpers, called with the versions the
  // protocols map gives: 3 for "static" and 11 for "script". Creation goes before activation, and
  // the comparison depends on that order.
  Elements expected;
  tzr::validation::env::add_python_env_creation("e", expected, "pandas==2.0\n", "static", 3,
                                                "script", 11, std::nullopt, 0.5f);
  tzr::validation::env::add_python_env_activation("e", expected, "static", 3);
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
    version.compile(computation("e", "Unused name", environment), elements, protocols, {}, false);
    // The ids are also spelled out because the expected list comes from the helpers themselves.
    // Scripting nodes rely on this naming without looking the node up: environment "env" is
    // mounted through "env_env_create" and "env_env_activation_script", just as "e" gives
    // "e_env_create" here.
    EXPECT_EQ(ids_of(elements), (std::vector<std::string>{
                                    "e_env_creation_script", "e_env_requirements", "e_env_create",
                                    "e_env_report", "e_env_activation_script"}));
    EXPECT_EQ(elements, expected);
  }

  auto& python = std::get<v9::PythonEnvironmentComputationNode>(environment.kind.value);
  python.scripting_specification_id = "nope";
  Elements elements;
  EXPECT_EQ(message_of([&] {
              v13_compiler(computation("e", "E", environment), elements, protocols, {}, false);
            }),
            "no enclave specification found for 'nope'");
  // With an empty protocols map both specifications are unknown, and the message names "static",
  // so that one is looked up first. In the call before, "static" was found and "nope" failed. The
  // list is still empty after both calls, so both lookups happen before anything is appended.
  EXPECT_EQ(message_of(
                [&] { v13_compiler(computation("e", "E", environment), elements, {}, {}, false); }),
            "no enclave specification found for 'static'");
  EXPECT_TRUE(elements.empty());
}

// ---- connectors and dataset sinks ------------------------------------------------------------

TEST(DataScienceV9NodeCompiler, ConnectorsAndSinksListTheIdsTheirStoreAndShapeAsk) {
  const v9::AwsConfig aws{.object_key = "key", .bucket = "bucket-1", .region = "eu-west-1"};
  const v9::GcsConfig gcs{.object_key = "key", .bucket = "bucket-1"};
  const v9::ExportConnectorKind::Azure azure;
  const v9::CredentialsDependencyV9 user{.value = std::string("r")};
  // These credentials name no node, so they add no id to the dependencies; the user credentials
  // above add the ids of node "r".
  const v9::CredentialsDependencyV9 platform{.value = v9::CredentialsDependencyV9::DadadorDsp{}};
  // Builds an export connector from the five things that vary between the cases: store,
  // credentials, exported node, export type and specification. Id and name are fixed to "x" and
  // "X", which the final check relies on.
  auto export_node = [](v9::ExportConnectorKind kind, v9::CredentialsDependencyV9 credentials,
                        std::string exported, v9::ExportType type, std::string specification) {
    return computation("x", "X",
                       v9::ExportConnectorNodeV9{.kind = std::move(kind),
                                                 .credentials_dependency = std::move(credentials),
                                                 .specification_id = std::move(specification),
                                                 .dependency = {.name = std::move(exported),
                                                                .export_type = std::move(type)}});
  };
  const v9::ExportType raw{.value = v9::ExportType::Raw{}};
  const v9::ExportType single{.value = std::string("part.csv")};
  const v9::ExportType all{.value = v9::ExportType::ZipAllFiles{}};
  const std::vector<std::string> t_ids = {"t_validation", "t_validation_check"};
  // A case either succeeds with the listed dependencies or fails with the message; a non-empty
  // message selects the failing path in the loop below.
  struct Case {
    std::string what;
    v9::NodeV9 node;
    std::vector<std::string> dependencies;  // empty with a message
    std::string message;
  };
  // Credentials come first, then the exported node's ids. An AWS raw export of "t" therefore gives
  // "r" followed by the pair "t_validation", "t_validation_check" twice, while a single file gives
  // the pair once. Several failing rows hold two faults at once to fix the order of checks: Azure
  // with all files and platform credentials reports the files, and a missing node with an unknown
  // specification reports the node. A dataset sink lists the key before the input although the
  // input is declared first.
  const Case cases[] = {
      {"aws raw lists the exported node twice",
       export_node({aws}, user, "t", raw, "s3"),
       {"r", "t_validation", "t_validation_check", "t_validation", "t_validation_check"},
       ""},
      {"aws all files lists it twice",
       export_node({aws}, platform, "t", all, "s3"),
       {"t_validation", "t_validation_check", "t_validation", "t_validation_check"},
       ""},
      {"aws single file lists it once",
       export_node({aws}, user, "t", single, "s3"),
       {"r", "t_validation", "t_validation_check"},
       ""},
      {"gcs lists it once",
       export_node({gcs}, user, "t", raw, "s3"),
       {"r", "t_validation", "t_validation_check"},
       ""},
      {"azure refuses all files first",
       export_node({azure}, platform, "t", all, "s3"),
       {},
       "Exporting multiple zip files to Azure is not supported"},
      {"azure needs a credentials node",
       export_node({azure}, platform, "t", raw, "s3"),
       {},
       "Azure export worker requires credentials to be specified in terms of a dependency id"},
      {"the exported node is checked before the specification",
       export_node({gcs}, user, "missing", raw, "nope"),
       {},
       "No node found for 'missing'"},
      {"an unknown specification",
       export_node({gcs}, user, "t", raw, "nope"),
       {},
       "No enclave specification found for 'nope'"},
      {"aws raw needs an object key",
       export_node({v9::AwsConfig{.object_key = std::nullopt, .bucket = "b-1", .region = "r-1"}},
                   user, "t", raw, "s3"),
       {},
       "Object key not provided"},
      {"an import reads only the credentials' main id",
       computation("x", "X",
                   v9::ImportConnectorNodeV9{
                       .kind = {gcs}, .credentials_dependency = "t", .specification_id = "s3"}),
       {"t_validation"},
       ""},
      {"a gcs import needs an object key",
       computation("x", "X",
                   v9::ImportConnectorNodeV9{
                       .kind = {v9::GcsConfig{.object_key = std::nullopt, .bucket = "b-1"}},
                       .credentials_dependency = "r",
                       .specification_id = "s3"}),
       {},
       "Object key not provided"},
      {"a dataset sink lists the key's ids, then the input's",
       computation("x", "X",
                   v9::DatasetSinkComputationNode{
                       .input = {.dependency = "r",
                                 .dataset_name = "d",
                                 .input_data_type = {.value = v9::InputDataType::Raw{}}},
                       .encryption_key_dependency = {.dependency = "t", .is_key_hex_encoded = true},
                       .specification_id = "s3",
                       .dataset_import_id = std::nullopt}),
       {"t_validation", "t_validation_check", "r"},
       ""},
  };
  // Both versions run through the same table, so connectors and sinks must compile alike in each.
  for (const auto& version : versions) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(version.name) + ": " + c.what);
      Elements elements;
      if (!c.message.empty()) {
        EXPECT_EQ(
            message_of([&] { version.compile(c.node, elements, protocols, inputs(), false); }),
            c.message);
        // A refused connector leaves nothing behind, unlike container nodes, whose static elements
        // may already be in the list when a lookup fails.
        EXPECT_TRUE(elements.empty());
        continue;
      }
      version.compile(c.node, elements, protocols, inputs(), false);
      ASSERT_EQ(elements.size(), 1u);
      expect_branch(elements[0], "x", "X", c.dependencies, dr::ComputeNodeFormat::Raw, "s3", 19);
    }
  }
}

}  // namespace
