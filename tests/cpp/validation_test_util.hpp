#pragma once
// Helpers of the validation pipeline tests: a readable view of one appended
// element (its branch, and the worker configuration decoded from the branch's
// bytes), the ids of a list, and the shipped files as they lie in the source
// tree or as the build produced them, to compare static contents with.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/proto/codec.hpp"
#include "tzr/proto/data_room/data_room.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/validation/shared/nodes.hpp"
#include "tzr/validation_config/v0.hpp"

namespace validation_test {

namespace dr = tzr::proto::data_room;
namespace container = tzr::proto::workers::container;
namespace vc = tzr::validation_config::v0;
using Elements = tzr::data_science::shared::Elements;

inline constexpr char kStaticSpec[] = "static-spec";
inline constexpr std::uint32_t kStaticProtocol = 7;
inline constexpr char kPythonSpec[] = "python-spec";
inline constexpr std::uint32_t kPythonProtocol = 9;

// A request for dataset `data`, prefix `prefix`, on the two enclaves above.
inline tzr::validation::shared::ValidationRequest request(const std::string& prefix,
                                                          const std::string& data,
                                                          const vc::ValidationConfig& config,
                                                          bool parquet = false,
                                                          bool force_spark = false,
                                                          bool drop_invalid_rows = false) {
  return {.prefix = prefix,
          .data_node_id = data,
          .config = config,
          .static_content_specification_id = kStaticSpec,
          .static_content_protocol = kStaticProtocol,
          .python_specification_id = kPythonSpec,
          .python_protocol = kPythonProtocol,
          .should_write_parquet = parquet,
          .force_spark_validation = force_spark,
          .should_drop_invalid_rows = drop_invalid_rows};
}

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file under the repository's assets/ folder. The root comes
// from the build, not from __FILE__: a compiler cache may hand the compiler
// relative paths, which would then depend on where ctest runs the tests.
inline std::string asset_file(const std::string& relative) {
  return file_bytes(std::filesystem::path(TZR_SOURCE_DIR) / "assets" / relative);
}

// The bytes of an asset that the build produces (the validation runners made
// from their template), relative to the folder that the build names.
inline std::string produced_asset_file(const std::string& relative) {
  return file_bytes(std::filesystem::path(TZR_GENERATED_ASSETS_DIR) / relative);
}

inline std::vector<std::string> ids(const Elements& elements, std::size_t from = 0) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < elements.size(); ++i) out.push_back(elements[i].id);
  return out;
}

inline const dr::ComputeNode& compute_node(const dr::ConfigurationElement& element) {
  const auto* node = std::get_if<dr::ComputeNode>(&element.element);
  if (node == nullptr) throw std::runtime_error("element " + element.id + " is no compute node");
  return *node;
}

inline const dr::ComputeNodeBranch& branch(const dr::ConfigurationElement& element) {
  const auto* branch = std::get_if<dr::ComputeNodeBranch>(&compute_node(element).node);
  if (branch == nullptr) throw std::runtime_error("element " + element.id + " is no branch");
  return *branch;
}

inline const dr::ConfigurationElement& find(const Elements& elements, const std::string& id) {
  for (const auto& element : elements) {
    if (element.id == id) return element;
  }
  throw std::runtime_error("no element " + id);
}

// The content of a static-content node; fails the test if the element is not
// one (no dependencies, Raw, on the static enclave, named by its id).
inline std::string static_content(const dr::ConfigurationElement& element,
                                  bool named_by_id = true) {
  const auto& b = branch(element);
  if (named_by_id) EXPECT_EQ(compute_node(element).node_name, element.id);
  EXPECT_FALSE(compute_node(element).rate_limiting.has_value()) << element.id;
  EXPECT_TRUE(b.dependencies.empty()) << element.id;
  EXPECT_EQ(b.output_format, dr::ComputeNodeFormat::Raw) << element.id;
  EXPECT_EQ(b.attestation_specification_id, kStaticSpec) << element.id;
  EXPECT_EQ(b.protocol, (dr::ComputeNodeProtocol{.version = kStaticProtocol})) << element.id;
  const auto config =
      tzr::proto::decode_with_length_prefix<container::StaticContentConfiguration>(b.config);
  const auto* content = std::get_if<container::StaticContent>(&config.kind);
  if (content == nullptr) throw std::runtime_error(element.id + " holds no static content");
  return std::string(content->content.begin(), content->content.end());
}

struct Container {
  container::StaticImage image;
  std::vector<std::string> dependencies;
};

// The container of a container node; fails the test unless it has the shape
// every container node shares (named by its id, Zip, on the Python enclave,
// writing to "/output").
inline Container container_of(const dr::ConfigurationElement& element) {
  const auto& b = branch(element);
  EXPECT_EQ(compute_node(element).node_name, element.id);
  EXPECT_FALSE(compute_node(element).rate_limiting.has_value()) << element.id;
  EXPECT_EQ(b.output_format, dr::ComputeNodeFormat::Zip) << element.id;
  EXPECT_EQ(b.attestation_specification_id, kPythonSpec) << element.id;
  EXPECT_EQ(b.protocol, (dr::ComputeNodeProtocol{.version = kPythonProtocol})) << element.id;
  auto config =
      tzr::proto::decode_with_length_prefix<container::ContainerWorkerConfiguration>(b.config);
  if (!config.static_image) throw std::runtime_error(element.id + " has no static image");
  EXPECT_EQ(config.static_image->output_path, "/output") << element.id;
  return Container{std::move(*config.static_image), b.dependencies};
}

using Mounts = std::vector<std::pair<std::string, std::string>>;  // (path, dependency)

inline Mounts mounts_of(const container::StaticImage& image) {
  Mounts out;
  for (const auto& mount : image.mount_points) out.emplace_back(mount.path, mount.dependency);
  return out;
}

// Neither memory setting nor network access: what every validation
// container but the environment's carries.
inline void expect_no_extra_settings(const container::StaticImage& image, const std::string& id) {
  EXPECT_FALSE(image.minimum_container_memory_size.has_value()) << id;
  EXPECT_FALSE(image.extra_chunk_cache_size_to_available_memory_ratio.has_value()) << id;
  EXPECT_FALSE(image.network_access.has_value()) << id;
}

// A configuration with one column and one unique key over it, whose written
// form is fixed byte for byte.
inline vc::ValidationConfig user_id_config() {
  vc::ValidationConfigV0 config;
  config.columns.push_back(vc::ColumnValidationV0{
      .name = "user_id", .format_type = vc::FormatType::String, .allow_null = false});
  config.table = vc::TableValidationV0{
      .uniqueness = vc::UniquenessValidationRule{.unique_keys = {vc::ColumnTuple{.columns = {0}}}}};
  return vc::ValidationConfig{config};
}
inline constexpr char kUserIdConfigJson[] =
    R"({"version":"v0","config":{"columns":[{"name":"user_id","formatType":"STRING","allowNull":false}],"table":{"uniqueness":{"uniqueKeys":[{"columns":[0]}]}}}})";

// A configuration whose only column is hashed: shipped as HASH_SHA256_HEX.
inline vc::ValidationConfig hashed_email_config() {
  vc::ValidationConfigV0 config;
  config.columns.push_back(vc::ColumnValidationV0{.name = "email",
                                                  .format_type = vc::FormatType::Email,
                                                  .allow_null = true,
                                                  .hash_with = vc::HashingAlgorithm::Sha256Hex});
  return vc::ValidationConfig{config};
}
inline constexpr char kHashedEmailConfigJson[] =
    R"({"version":"v0","config":{"columns":[{"name":"email","formatType":"HASH_SHA256_HEX","allowNull":true}]}})";

// An element of another kind that merely carries `id`.
inline dr::ConfigurationElement foreign_element(std::string id) {
  return dr::ConfigurationElement{
      .id = std::move(id),
      .element = dr::ComputeNode{.node_name = "foreign", .node = dr::ComputeNodeLeaf{}}};
}

}  // namespace validation_test
