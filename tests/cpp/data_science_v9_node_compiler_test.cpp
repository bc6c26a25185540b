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

#include "tzr/core/error.hpp"
#include "tzr/data_science/v13/shared/node_compiler.hpp"
#include "tzr/data_science/v9/shared/node_compiler.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/data_movement.hpp"
#include "tzr/proto/workers/sql.hpp"
#include "tzr/proto/workers/synth_data.hpp"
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

constexpr Compiler v13_compiler = &ds::v13::shared::add_node_configuration_elements;
constexpr Compiler v9_compiler = &v9::add_node_configuration_elements;

const Protocols protocols{{"static", 3},  {"py", 7},     {"sql", 5},    {"sqlite", 9},
                          {"script", 11}, {"synth", 13}, {"match", 17}, {"s3", 19}};

// ---- nodes ------------------------------------------------------------------------------

v9::NodeV9 raw_leaf(std::string id, std::string name, bool required = true) {
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::LeafNodeV2{.is_required = required, .kind = {v9::RawLeafNode{}}}}};
}

v9::NodeV9 table_leaf(std::string id, std::string name, std::optional<bool> drop = std::nullopt,
                      std::string python = "py", bool required = true) {
  ds::shared::TableLeafNodeV2 table;
  table.columns.push_back({.name = "a", .data_format = {}, .validation = {}});
  table.columns.back().validation.name = "a";
  table.columns.back().validation.allow_null = true;
  table.columns.push_back({.name = "b", .data_format = {}, .validation = {}});
  table.columns.back().validation.name = "b";
  table.validation_node = {.static_content_specification_id = "static",
                           .python_specification_id = std::move(python),
                           .validation = {},
                           .drop_invalid_rows = drop};
  table.validation_node.validation.allow_empty = false;
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::LeafNodeV2{.is_required = required, .kind = {std::move(table)}}}};
}

template <class Computation>
v9::NodeV9 computation(std::string id, std::string name, Computation kind) {
  return {.id = std::move(id),
          .name = std::move(name),
          .kind = {v9::ComputationNodeV9{.kind = {std::move(kind)}}}};
}

v9::NodeMapV9 map_of(std::vector<v9::NodeV9> nodes) {
  v9::NodeMapV9 map;
  for (auto& node : nodes) map.emplace(node.id, std::move(node));
  return map;
}

// ---- reading elements ------------------------------------------------------------------------

const dr::ComputeNode& compute(const dr::ConfigurationElement& element) {
  return std::get<dr::ComputeNode>(element.element);
}
const dr::ComputeNodeBranch& branch(const dr::ConfigurationElement& element) {
  return std::get<dr::ComputeNodeBranch>(compute(element).node);
}

std::vector<std::string> ids_of(const Elements& elements) {
  std::vector<std::string> ids;
  for (const auto& element : elements) ids.push_back(element.id);
  return ids;
}

std::string message_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const tzr::CompileError& error) {
    return error.message();
  }
  ADD_FAILURE() << "no CompileError";
  return {};
}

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
  ASSERT_TRUE(b.protocol.has_value());
  EXPECT_EQ(b.protocol->version, protocol);
}

void expect_static(const dr::ConfigurationElement& element, const std::string& id,
                   const std::string& name, std::string_view content,
                   const std::string& specification = "static", std::uint32_t protocol = 3) {
  expect_branch(element, id, name, {}, dr::ComputeNodeFormat::Raw, specification, protocol);
  EXPECT_EQ(branch(element).config,
            container::encode_static_content_worker_configuration(
                {.kind = container::StaticContent{.content = tzr::proto::Bytes(content.begin(),
                                                                               content.end())}}))
      << id;
}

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
const Version versions[] = {{"v13", v13_compiler}, {"v9", v9_compiler}};

// ---- dispatch and leaves --------------------------------------------------------------------

TEST(DataScienceV9NodeCompiler, RawLeafIsOneLeafElementWhateverTheMaps) {
  for (const auto& version : versions) {
    SCOPED_TRACE(version.name);
    Elements elements;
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
  tzr::validation_config::v0::ValidationConfigV0 config;
  config.columns.push_back({});
  config.columns.back().name = "a";
  config.columns.back().allow_null = true;
  config.columns.push_back({});
  config.columns.back().name = "b";
  config.table = tzr::validation_config::v0::TableValidationV0{};
  config.table->allow_empty = false;
  const tzr::validation_config::v0::ValidationConfig versioned{std::move(config)};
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
  const auto v11 = &tzr::validation::v11::add_nodes_for_validation;
  const auto v6 = &tzr::validation::v6::add_nodes_for_validation;
  const Case cases[] = {
      {versions[0], std::nullopt, false, v11, false}, {versions[0], false, true, v11, false},
      {versions[0], true, false, v11, true},          {versions[0], true, true, v11, true},
      {versions[1], std::nullopt, true, v6, false},   {versions[1], false, false, v6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version.name) +
                 " drop=" + (c.drop ? std::to_string(*c.drop) : "none") +
                 " force=" + std::to_string(c.force_spark));
    Elements elements;
    c.version.compile(table_leaf("t", "Table", c.drop, "py", false), elements, protocols, {},
                      c.force_spark);
    ASSERT_FALSE(elements.empty());
    EXPECT_EQ(elements[0].id, "t_leaf");
    EXPECT_EQ(compute(elements[0]).node_name, "Table_leaf");
    EXPECT_EQ(std::get<dr::ComputeNodeLeaf>(compute(elements[0]).node).is_required, false);
    const Elements pipeline(elements.begin() + 1, elements.end());
    EXPECT_EQ(pipeline, expected_pipeline(c.generation, c.force_spark, c.drop_passed));
  }
}

TEST(DataScienceV9NodeCompiler, TablesShareTheRoomsValidationNodes) {
  Elements elements;
  v13_compiler(table_leaf("t", "T"), elements, protocols, {}, false);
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
  EXPECT_EQ(
      message_of([&] { v9_compiler(table_leaf("t", "T", true, "nope"), elements, {}, {}, false); }),
      "Validation for table node within a V9 DCR does not support dropping invalid rows");
  EXPECT_TRUE(elements.empty());
}

}  // namespace
