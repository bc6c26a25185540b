#pragma once
// The high-level records of data science rooms v0 and v1: nodes, participants,
// the add-computation commit kind and the room configuration. Later versions
// reuse the computation records, the participants and the column format.
// Every record is a plain value; its JSON form is declared beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/core/enclave_specification.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::shared {

// ---- column formats ------------------------------------------------------------

enum class ColumnDataType { Integer, Float, String };
constexpr auto json_schema(json::Tag<ColumnDataType>) {
  return json::names<ColumnDataType>("ColumnDataType", "integer", "float", "string");
}

struct ColumnDataFormat {
  bool is_nullable = false;
  ColumnDataType data_type = ColumnDataType::Integer;

  bool operator==(const ColumnDataFormat&) const = default;
  static constexpr auto json_schema() {
    using S = ColumnDataFormat;
    return json::record("ColumnDataFormat", json::field("isNullable", &S::is_nullable),
                        json::field("dataType", &S::data_type));
  }
};

// ---- SQL -------------------------------------------------------------------------

struct SqlNodePrivacyFilter {
  std::int64_t minimum_rows_count = 0;

  bool operator==(const SqlNodePrivacyFilter&) const = default;
  static constexpr auto json_schema() {
    return json::record("SqlNodePrivacyFilter",
                        json::field("minimumRowsCount", &SqlNodePrivacyFilter::minimum_rows_count));
  }
};

struct TableMapping {
  std::string table_name;
  std::string node_id;

  bool operator==(const TableMapping&) const = default;
  static constexpr auto json_schema() {
    using S = TableMapping;
    return json::record("TableMapping", json::field("tableName", &S::table_name),
                        json::field("nodeId", &S::node_id));
  }
};

struct SqlComputationNode {
  std::string specification_id;
  std::string statement;
  std::optional<SqlNodePrivacyFilter> privacy_filter;
  std::vector<TableMapping> dependencies;

  bool operator==(const SqlComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SqlComputationNode;
    return json::record("SqlComputationNode", json::field("specificationId", &S::specification_id),
                        json::field("statement", &S::statement),
                        json::field("privacyFilter", &S::privacy_filter),
                        json::field("dependencies", &S::dependencies));
  }
};

// ---- scripting -----------------------------------------------------------------------

enum class ScriptingLanguage { Python, R };
constexpr auto json_schema(json::Tag<ScriptingLanguage>) {
  return json::names<ScriptingLanguage>("ScriptingLanguage", "python", "r");
}

struct Script {
  std::string name;
  std::string content;

  bool operator==(const Script&) const = default;
  static constexpr auto json_schema() {
    return json::record("Script", json::field("name", &Script::name),
                        json::field("content", &Script::content));
  }
};

struct ScriptingComputationNode {
  std::string static_content_specification_id;
  std::string scripting_specification_id;
  ScriptingLanguage scripting_language = ScriptingLanguage::Python;
  std::string output;
  Script main_script;
  std::vector<Script> additional_scripts;
  std::vector<std::string> dependencies;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;
  std::optional<std::uint64_t> minimum_container_memory_size;
  std::optional<float> extra_chunk_cache_size_to_available_memory_ratio;

  bool operator==(const ScriptingComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = ScriptingComputationNode;
    return json::record(
        "ScriptingComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("scriptingSpecificationId", &S::scripting_specification_id),
        json::field("scriptingLanguage", &S::scripting_language),
        json::field("output", &S::output), json::field("mainScript", &S::main_script),
        json::field("additionalScripts", &S::additional_scripts),
        json::field("dependencies", &S::dependencies),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success),
        json::field("minimumContainerMemorySize", &S::minimum_container_memory_size)
            .skip_if_none(),
        json::field("extraChunkCacheSizeToAvailableMemoryRatio",
                    &S::extra_chunk_cache_size_to_available_memory_ratio)
            .skip_if_none());
  }
};

// ---- synthetic data ---------------------------------------------------------------------

enum class MaskType {
  GenericString,
  GenericNumber,
  Name,
  Address,
  Postcode,
  PhoneNumber,
  SocialSecurityNumber,
  Email,
  Date,
  Timestamp,
  Iban,
};
constexpr auto json_schema(json::Tag<MaskType>) {
  return json::names<MaskType>("MaskType", "genericString", "genericNumber", "name", "address",
                               "postcode", "phoneNumber", "socialSecurityNumber", "email", "date",
                               "timestamp", "iban");
}

struct SyntheticNodeColumn {
  std::int32_t index = 0;
  std::optional<std::string> name;
  bool should_mask_column = false;
  ColumnDataFormat data_format;
  MaskType mask_type = MaskType::GenericString;

  bool operator==(const SyntheticNodeColumn&) const = default;
  static constexpr auto json_schema() {
    using S = SyntheticNodeColumn;
    return json::record("SyntheticNodeColumn", json::field("index", &S::index),
                        json::field("name", &S::name),
                        json::field("shouldMaskColumn", &S::should_mask_column),
                        json::field("dataFormat", &S::data_format),
                        json::field("maskType", &S::mask_type));
  }
};

struct SyntheticDataComputationNode {
  std::string static_content_specification_id;
  std::string synth_specification_id;
  std::vector<SyntheticNodeColumn> columns;
  std::string dependency;
  bool output_original_data_statistics = false;
  float epsilon = 0;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const SyntheticDataComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SyntheticDataComputationNode;
    return json::record(
        "SyntheticDataComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("synthSpecificationId", &S::synth_specification_id),
        json::field("columns", &S::columns), json::field("dependency", &S::dependency),
        json::field("outputOriginalDataStatistics", &S::output_original_data_statistics),
        json::field("epsilon", &S::epsilon),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

// ---- matching ---------------------------------------------------------------------------------

struct MatchingComputationNode {
  std::string static_content_specification_id;
  std::string specification_id;
  std::string output;
  std::vector<std::string> dependencies;
  std::string config;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const MatchingComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = MatchingComputationNode;
    return json::record(
        "MatchingComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("specificationId", &S::specification_id), json::field("output", &S::output),
        json::field("dependencies", &S::dependencies), json::field("config", &S::config),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

// ---- S3 sink ------------------------------------------------------------------------------------

enum class S3Provider { Aws, Gcs };
constexpr auto json_schema(json::Tag<S3Provider>) {
  return json::names<S3Provider>("S3Provider", "Aws", "Gcs");
}

struct S3SinkComputationNode {
  std::string specification_id;
  std::string endpoint;
  std::string region;
  std::string credentials_dependency_id;
  std::string upload_dependency_id;
  S3Provider s3_provider = S3Provider::Aws;

  bool operator==(const S3SinkComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = S3SinkComputationNode;
    return json::record("S3SinkComputationNode",
                        json::field("specificationId", &S::specification_id),
                        json::field("endpoint", &S::endpoint), json::defaulted("region", &S::region),
                        json::field("credentialsDependencyId", &S::credentials_dependency_id),
                        json::field("uploadDependencyId", &S::upload_dependency_id),
                        json::defaulted("s3Provider", &S::s3_provider));
  }
};

// ---- nodes ----------------------------------------------------------------------------------------

struct RawLeafNode {
  bool operator==(const RawLeafNode&) const = default;
  static constexpr auto json_schema() { return json::record<RawLeafNode>("RawLeafNode"); }
};

struct TableLeafNodeColumn {
  std::string name;
  ColumnDataFormat data_format;

  bool operator==(const TableLeafNodeColumn&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeColumn;
    return json::record("TableLeafNodeColumn", json::field("name", &S::name),
                        json::field("dataFormat", &S::data_format));
  }
};

struct TableLeafNode {
  std::string sql_specification_id;
  std::vector<TableLeafNodeColumn> columns;

  bool operator==(const TableLeafNode&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNode;
    return json::record("TableLeafNode",
                        json::field("sqlSpecificationId", &S::sql_specification_id),
                        json::field("columns", &S::columns));
  }
};

struct LeafNodeKind {
  std::variant<RawLeafNode, TableLeafNode> value;

  bool operator==(const LeafNodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("LeafNodeKind", &LeafNodeKind::value, json::newtype<RawLeafNode>("raw"),
                        json::newtype<TableLeafNode>("table"));
  }
};

struct LeafNode {
  bool is_required = false;
  LeafNodeKind kind;

  bool operator==(const LeafNode&) const = default;
  static constexpr auto json_schema() {
    return json::record("LeafNode", json::field("isRequired", &LeafNode::is_required),
                        json::field("kind", &LeafNode::kind));
  }
};

struct ComputationNodeKind {
  std::variant<SqlComputationNode, ScriptingComputationNode, SyntheticDataComputationNode,
               S3SinkComputationNode, MatchingComputationNode>
      value;

  bool operator==(const ComputationNodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ComputationNodeKind", &ComputationNodeKind::value,
                        json::newtype<SqlComputationNode>("sql"),
                        json::newtype<ScriptingComputationNode>("scripting"),
                        json::newtype<SyntheticDataComputationNode>("syntheticData"),
                        json::newtype<S3SinkComputationNode>("s3Sink"),
                        json::newtype<MatchingComputationNode>("match"));
  }
};

struct ComputationNode {
  ComputationNodeKind kind;

  bool operator==(const ComputationNode&) const = default;
  static constexpr auto json_schema() {
    return json::record("ComputationNode", json::field("kind", &ComputationNode::kind));
  }
};

struct NodeKind {
  std::variant<LeafNode, ComputationNode> value;

  bool operator==(const NodeKind&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("NodeKind", &NodeKind::value, json::newtype<LeafNode>("leaf"),
                        json::newtype<ComputationNode>("computation"));
  }
};

struct Node {
  std::string id;
  std::string name;
  NodeKind kind;

  bool operator==(const Node&) const = default;
  static constexpr auto json_schema() {
    return json::record("Node", json::field("id", &Node::id), json::field("name", &Node::name),
                        json::field("kind", &Node::kind));
  }
};

// ---- participants -------------------------------------------------------------------------------

struct DataOwnerPermission {
  std::string node_id;
  bool operator==(const DataOwnerPermission&) const = default;
  static constexpr auto json_schema() {
    return json::record("DataOwnerPermission",
                        json::field("nodeId", &DataOwnerPermission::node_id));
  }
};

struct AnalystPermission {
  std::string node_id;
  bool operator==(const AnalystPermission&) const = default;
  static constexpr auto json_schema() {
    return json::record("AnalystPermission", json::field("nodeId", &AnalystPermission::node_id));
  }
};

struct ManagerPermission {
  bool operator==(const ManagerPermission&) const = default;
  static constexpr auto json_schema() {
    return json::record<ManagerPermission>("ManagerPermission");
  }
};

struct ParticipantPermission {
  std::variant<DataOwnerPermission, AnalystPermission, ManagerPermission> value;

  bool operator==(const ParticipantPermission&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ParticipantPermission", &ParticipantPermission::value,
                        json::newtype<DataOwnerPermission>("dataOwner"),
                        json::newtype<AnalystPermission>("analyst"),
                        json::newtype<ManagerPermission>("manager"));
  }
};

struct Participant {
  std::string user;
  std::vector<ParticipantPermission> permissions;

  bool operator==(const Participant&) const = default;
  static constexpr auto json_schema() {
    return json::record("Participant", json::field("user", &Participant::user),
                        json::field("permissions", &Participant::permissions));
  }
};

// ---- configuration ----------------------------------------------------------------------------------

struct DataScienceDataRoomConfiguration {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<Node> nodes;
  bool enable_development = false;
  std::string enclave_root_certificate_pem;
  std::vector<EnclaveSpecification> enclave_specifications;
  std::optional<std::string> dcr_secret_id_base64;

  bool operator==(const DataScienceDataRoomConfiguration&) const = default;
  static constexpr auto json_schema() {
    using S = DataScienceDataRoomConfiguration;
    return json::record("DataScienceDataRoomConfiguration", json::field("id", &S::id),
                        json::field("title", &S::title),
                        json::field("description", &S::description),
                        json::field("participants", &S::participants),
                        json::field("nodes", &S::nodes),
                        json::field("enableDevelopment", &S::enable_development),
                        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
                        json::field("enclaveSpecifications", &S::enclave_specifications),
                        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64));
  }
};

}  // namespace tzr::data_science::shared
