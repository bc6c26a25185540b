#pragma once
// The connector and environment records of the V9 node model (rooms v9 to
// v13). Connectors reach Azure Blob Storage and Google Cloud Storage besides
// Amazon S3, and an export's credentials come from a node of the room or
// from the outside platform; the bucket record, the export dependency and the
// node shapes are V6's. An environment node builds a Python environment from
// a requirements text, in which scripting nodes may run.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "tzr/core/fixed_name.hpp"
#include "tzr/data_science/node_models/v6_to_v8/connectors.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v9::shared {

using v6::shared::AwsConfig;
using v6::shared::ExportNodeDependency;
using v6::shared::ExportType;

// An object in a Google Cloud Storage bucket; an absent key is written as null.
struct GcsConfig {
  std::optional<std::string> object_key;
  std::string bucket;

  bool operator==(const GcsConfig&) const = default;
  static constexpr auto json_schema() {
    using S = GcsConfig;
    return json::record("GcsConfig", json::field("objectKey", &S::object_key),
                        json::field("bucket", &S::bucket));
  }
};

// The store of a connector. Azure carries nothing in the node: its
// container and blob come with the credentials. Import and export kinds are
// distinct types of this one shape; their names show in reader errors.
template <FixedName Name>
struct ConnectorKindV9 {
  struct Azure {
    bool operator==(const Azure&) const = default;
  };
  std::variant<AwsConfig, Azure, GcsConfig> value;

  bool operator==(const ConnectorKindV9&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(Name.view(), &ConnectorKindV9::value, json::newtype<AwsConfig>("aws"),
                        json::empty_tuple<Azure>("azure", "Azure"),
                        json::newtype<GcsConfig>("gcs"));
  }
};
using ImportConnectorKind = ConnectorKindV9<"ImportConnectorKind">;
using ExportConnectorKind = ConnectorKindV9<"ExportConnectorKind">;

// Where an export's credentials come from: the node of the room with this
// id, or the outside platform the name stands for.
struct CredentialsDependencyV9 {
  struct DadadorDsp {
    bool operator==(const DadadorDsp&) const = default;
  };
  std::variant<std::string, DadadorDsp> value;

  bool operator==(const CredentialsDependencyV9&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("CredentialsDependencyV9", &CredentialsDependencyV9::value,
                        json::newtype<std::string>("user"), json::unit<DadadorDsp>("dadadorDsp"));
  }
};

using ImportConnectorNodeV9 =
    v6::shared::BasicImportConnectorNode<"ImportConnectorNodeV9", ImportConnectorKind>;
using ExportConnectorNodeV9 =
    v6::shared::BasicExportConnectorNode<"ExportConnectorNodeV9", ExportConnectorKind,
                                         CredentialsDependencyV9>;

// Absent memory settings are left out when written, not written as null.
struct PythonEnvironmentComputationNode {
  std::string static_content_specification_id;
  std::string scripting_specification_id;
  std::string requirements_txt_content;
  std::optional<std::uint64_t> minimum_container_memory_size;
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio;

  bool operator==(const PythonEnvironmentComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = PythonEnvironmentComputationNode;
    return json::record(
        "PythonEnvironmentComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("scriptingSpecificationId", &S::scripting_specification_id),
        json::field("requirementsTxtContent", &S::requirements_txt_content),
        json::field("minimumContainerMemorySize", &S::minimum_container_memory_size).skip_if_none(),
        json::field("extraChunkCacheSizeToAvailableMemoryRatio",
                    &S::extra_chunk_cache_size_to_available_memory_ratio)
            .skip_if_none());
  }
};

struct EnvironmentComputationNodeKind {
  std::variant<PythonEnvironmentComputationNode> value;

  bool operator==(const EnvironmentComputationNodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("EnvironmentComputationNodeKind", &EnvironmentComputationNodeKind::value,
                        json::newtype<PythonEnvironmentComputationNode>("python"));
  }
};

struct EnvironmentComputationNode {
  EnvironmentComputationNodeKind kind;

  bool operator==(const EnvironmentComputationNode&) const = default;
  static constexpr auto json_schema() {
    return json::record("EnvironmentComputationNode",
                        json::field("kind", &EnvironmentComputationNode::kind));
  }
};

}  // namespace tzr::data_science::v9::shared
