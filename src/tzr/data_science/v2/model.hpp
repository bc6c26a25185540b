#pragma once
// The V2 node model (rooms and commits v2 to v5): table leaves carry column
// validations and a validation pipeline; SQLite and post computations join
// the v0/v1 kinds. The leaf, SQLite and post records are reused by the later
// node models. Also the v2 room and commit documents.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/validation_config/v0.hpp"

namespace tzr::data_science::v2 {

using shared::ColumnDataFormat;
using shared::MatchingComputationNode;
using shared::Participant;
using shared::RawLeafNode;
using shared::S3SinkComputationNode;
using shared::ScriptingComputationNode;
using shared::SqlComputationNode;
using shared::SyntheticDataComputationNode;
using shared::TableMapping;
using validation_config::v0::ColumnValidationV0;
using validation_config::v0::TableValidationV0;

struct TableLeafNodeColumnV2 {
  std::string name;
  ColumnDataFormat data_format;
  ColumnValidationV0 validation;

  bool operator==(const TableLeafNodeColumnV2&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeColumnV2;
    return json::record("TableLeafNodeColumnV2", json::field("name", &S::name),
                        json::field("dataFormat", &S::data_format),
                        json::field("validation", &S::validation));
  }
};

struct ValidationNodeV2 {
  std::string static_content_specification_id;
  std::string python_specification_id;
  TableValidationV0 validation;
  std::optional<bool> drop_invalid_rows;

  bool operator==(const ValidationNodeV2&) const = default;
  static constexpr auto json_schema() {
    using S = ValidationNodeV2;
    return json::record(
        "ValidationNodeV2",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("pythonSpecificationId", &S::python_specification_id),
        json::field("validation", &S::validation),
        json::field("dropInvalidRows", &S::drop_invalid_rows).skip_if_none());
  }
};

struct TableLeafNodeV2 {
  std::vector<TableLeafNodeColumnV2> columns;
  ValidationNodeV2 validation_node;

  bool operator==(const TableLeafNodeV2&) const = default;
  static constexpr auto json_schema() {
    using S = TableLeafNodeV2;
    return json::record("TableLeafNodeV2", json::field("columns", &S::columns),
                        json::field("validationNode", &S::validation_node));
  }
};

struct LeafNodeKindV2 {
  std::variant<RawLeafNode, TableLeafNodeV2> value;

  bool operator==(const LeafNodeKindV2&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("LeafNodeKindV2", &LeafNodeKindV2::value, json::newtype<RawLeafNode>("raw"),
                        json::newtype<TableLeafNodeV2>("table"));
  }
};

struct LeafNodeV2 {
  bool is_required = false;
  LeafNodeKindV2 kind;

  bool operator==(const LeafNodeV2&) const = default;
  static constexpr auto json_schema() {
    return json::record("LeafNodeV2", json::field("isRequired", &LeafNodeV2::is_required),
                        json::field("kind", &LeafNodeV2::kind));
  }
};

struct SqliteComputationNode {
  std::string static_content_specification_id;
  std::string sqlite_specification_id;
  std::string statement;
  std::vector<TableMapping> dependencies;
  bool enable_logs_on_error = false;
  bool enable_logs_on_success = false;

  bool operator==(const SqliteComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = SqliteComputationNode;
    return json::record(
        "SqliteComputationNode",
        json::field("staticContentSpecificationId", &S::static_content_specification_id),
        json::field("sqliteSpecificationId", &S::sqlite_specification_id),
        json::field("statement", &S::statement), json::field("dependencies", &S::dependencies),
        json::field("enableLogsOnError", &S::enable_logs_on_error),
        json::field("enableLogsOnSuccess", &S::enable_logs_on_success));
  }
};

struct PostComputationNode {
  std::string specification_id;
  std::string dependency;
  bool use_mock_backend = false;

  bool operator==(const PostComputationNode&) const = default;
  static constexpr auto json_schema() {
    using S = PostComputationNode;
    return json::record("PostComputationNode",
                        json::field("specificationId", &S::specification_id),
                        json::field("dependency", &S::dependency),
                        json::field("useMockBackend", &S::use_mock_backend));
  }
};

struct ComputationNodeKindV2 {
  std::variant<SqlComputationNode, SqliteComputationNode, ScriptingComputationNode,
               SyntheticDataComputationNode, S3SinkComputationNode, MatchingComputationNode,
               PostComputationNode>
      value;

  bool operator==(const ComputationNodeKindV2&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ComputationNodeKindV2", &ComputationNodeKindV2::value,
                        json::newtype<SqlComputationNode>("sql"),
                        json::newtype<SqliteComputationNode>("sqlite"),
                        json::newtype<ScriptingComputationNode>("scripting"),
                        json::newtype<SyntheticDataComputationNode>("syntheticData"),
                        json::newtype<S3SinkComputationNode>("s3Sink"),
                        json::newtype<MatchingComputationNode>("match"),
                        json::newtype<PostComputationNode>("post"));
  }
};

struct ComputationNodeV2 {
  ComputationNodeKindV2 kind;

  bool operator==(const ComputationNodeV2&) const = default;
  static constexpr auto json_schema() {
    return json::record("ComputationNodeV2", json::field("kind", &ComputationNodeV2::kind));
  }
};

struct NodeKindV2 {
  std::variant<LeafNodeV2, ComputationNodeV2> value;

  bool operator==(const NodeKindV2&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("NodeKindV2", &NodeKindV2::value, json::newtype<LeafNodeV2>("leaf"),
                        json::newtype<ComputationNodeV2>("computation"));
  }
};

struct NodeV2 {
  std::string id;
  std::string name;
  NodeKindV2 kind;

  bool operator==(const NodeV2&) const = default;
  static constexpr auto json_schema() {
    return json::record("NodeV2", json::field("id", &NodeV2::id),
                        json::field("name", &NodeV2::name), json::field("kind", &NodeV2::kind));
  }
};

// ---- documents ------------------------------------------------------------------------

using AddComputationCommitV2 = shared::BasicAddComputationCommit<"AddComputationCommitV2", NodeV2>;
using DataScienceCommitKindV2 =
    shared::BasicCommitKind<"DataScienceCommitKindV2", AddComputationCommitV2>;
using DataScienceCommitV2 = shared::BasicDataScienceCommit<"DataScienceCommitV2", DataScienceCommitKindV2>;

struct DataScienceDataRoomConfigurationV2 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeV2> nodes;
  bool enable_development = false;
  std::string enclave_root_certificate_pem;
  std::vector<EnclaveSpecification> enclave_specifications;
  std::optional<std::string> dcr_secret_id_base64;
  bool enable_serverside_wasm_validation = false;
  bool enable_test_datasets = false;
  bool enable_post_worker = false;
  bool enable_sqlite_worker = false;

  bool operator==(const DataScienceDataRoomConfigurationV2&) const = default;
  static constexpr auto json_schema() {
    using S = DataScienceDataRoomConfigurationV2;
    return json::record(
        "DataScienceDataRoomConfigurationV2", json::field("id", &S::id),
        json::field("title", &S::title), json::field("description", &S::description),
        json::field("participants", &S::participants), json::field("nodes", &S::nodes),
        json::field("enableDevelopment", &S::enable_development),
        json::field("enclaveRootCertificatePem", &S::enclave_root_certificate_pem),
        json::field("enclaveSpecifications", &S::enclave_specifications),
        json::field("dcrSecretIdBase64", &S::dcr_secret_id_base64),
        json::field("enableServersideWasmValidation", &S::enable_serverside_wasm_validation),
        json::field("enableTestDatasets", &S::enable_test_datasets),
        json::field("enablePostWorker", &S::enable_post_worker),
        json::field("enableSqliteWorker", &S::enable_sqlite_worker));
  }
};

struct InteractiveDataScienceDataRoomV2 {
  DataScienceDataRoomConfigurationV2 initial_configuration;
  std::vector<DataScienceCommitV2> commits;
  bool enable_automerge_feature = false;

  static constexpr auto json_schema() {
    using S = InteractiveDataScienceDataRoomV2;
    return json::record("InteractiveDataScienceDataRoomV2",
                        json::field("initialConfiguration", &S::initial_configuration),
                        json::field("commits", &S::commits),
                        json::field("enableAutomergeFeature", &S::enable_automerge_feature));
  }
};

struct DataScienceDataRoomV2 {
  std::variant<DataScienceDataRoomConfigurationV2, InteractiveDataScienceDataRoomV2> value;

  static constexpr auto json_schema() {
    return json::tagged("DataScienceDataRoomV2", &DataScienceDataRoomV2::value,
                        json::newtype<DataScienceDataRoomConfigurationV2>("static"),
                        json::newtype<InteractiveDataScienceDataRoomV2>("interactive"));
  }
};

}  // namespace tzr::data_science::v2
