/*
 * Builds the node tree from the inside out by filling shared templates with a name and the next
 * inner type: leaf kind, leaf, node kind, node, and from the node the commit and the
 * configuration. To reach a concrete kind, code goes through two variants: node.kind.value holds a
 * leaf or a computation, and that one's own kind.value holds the table, raw or computation record.
 * The two records written out by hand carry a compile-time schema next to their fields, so a field
 * and its JSON key must be changed together.
 */
#pragma once
// The V2 node model (rooms and commits v2 to v5): its leaves are the validated
// tables, its computations add SQLite and post to the v0/v1 kinds (the records
// themselves are shared, later node models reuse them). Also the v2 room and
// commit documents; only the configuration is a new record.

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/commit_record.hpp"
#include "tzr/data_science/shared/model.hpp"

namespace tzr::data_science::v2 {

using shared::ColumnDataFormat;
using shared::ColumnValidationV0;
using shared::MatchingComputationNode;
using shared::Participant;
using shared::PostComputationNode;
using shared::RawLeafNode;
using shared::S3SinkComputationNode;
using shared::ScriptingComputationNode;
using shared::SqlComputationNode;
using shared::SqliteComputationNode;
using shared::SyntheticDataComputationNode;
using shared::TableLeafNodeColumnV2;
using shared::TableLeafNodeV2;
using shared::TableMapping;
using shared::TableValidationV0;
using shared::ValidationNodeV2;

using LeafNodeKindV2 = shared::BasicLeafNodeKind<"LeafNodeKindV2", TableLeafNodeV2>;
using LeafNodeV2 = shared::BasicLeafNode<"LeafNodeV2", LeafNodeKindV2>;

// One of seven computation kinds. Code that visits the variant must handle each alternative: the
// compiler in node_compiler.cpp treats SQLite and post itself and hands the other five to the
// shared builders, so a new alternative lands there unless it gets a branch of its own.
struct ComputationNodeKindV2 {
  std::variant<SqlComputationNode, SqliteComputationNode, ScriptingComputationNode,
               SyntheticDataComputationNode, S3SinkComputationNode, MatchingComputationNode,
               PostComputationNode>
      value;

  bool operator==(const ComputationNodeKindV2&) const = default;
  static constexpr auto json_schema() {
    // These tags are part of the document format, and renaming one would leave stored documents
    // unreadable. They don't always follow the type names: matching is "match" and the S3 sink is
    // "s3Sink".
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

using ComputationNodeV2 = shared::BasicComputationNode<"ComputationNodeV2", ComputationNodeKindV2>;
using NodeKindV2 = shared::BasicNodeKind<"NodeKindV2", LeafNodeV2, ComputationNodeV2>;
using NodeV2 = shared::BasicNode<"NodeV2", NodeKindV2>;

// ---- documents ------------------------------------------------------------------------

using AddComputationCommitV2 = shared::BasicAddComputationCommit<"AddComputationCommitV2", NodeV2>;
using DataScienceCommitKindV2 =
    shared::BasicCommitKind<"DataScienceCommitKindV2", AddComputationCommitV2>;
using DataScienceCommitV2 =
    shared::BasicDataScienceCommit<"DataScienceCommitV2", DataScienceCommitKindV2>;

// The configuration is plain data and checks nothing itself: node ids that are missing or repeated
// come to light only in code that looks them up.
struct DataScienceDataRoomConfigurationV2 {
  std::string id;
  std::string title;
  std::string description;
  std::vector<Participant> participants;
  std::vector<NodeV2> nodes;
  bool enable_development = false;
  std::string enclave_root_certificate_pem;
  std::vector<EnclaveSpecification> enclave_specifications;
  // The one optional field, so that a room without a secret id differs from one whose id is an
  // empty string.
  std::optional<std::string> dcr_secret_id_base64;
  // This switch and the next three are the ones v1 lacks, and they start off in an upgraded room.
  // The node compiler is not handed the configuration, so they decide nothing there: a SQLite node
  // is lowered whatever enable_sqlite_worker says, and a post node is refused even with
  // enable_post_worker on.
  bool enable_serverside_wasm_validation = false;
  bool enable_test_datasets = false;
  bool enable_post_worker = false;
  bool enable_sqlite_worker = false;

  bool operator==(const DataScienceDataRoomConfigurationV2&) const = default;
  // The thirteen keys in order; later configurations that add keys after
  // them (v3 to v5) read these first.
  static constexpr auto json_fields() {
    using S = DataScienceDataRoomConfigurationV2;
    // Returned as a tuple rather than as a finished record, so that a later configuration can join
    // its own fields on behind these. Each entry ties a key to a member pointer; a member left out
    // here would be neither read nor written, though operator== would still compare it.
    return std::make_tuple(
        json::field("id", &S::id),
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
  static constexpr auto json_schema() {
    // Unpacks the tuple into separate arguments, since the record builder takes the name followed
    // by the fields.
    return std::apply(
        [](auto... fields) { return json::record("DataScienceDataRoomConfigurationV2", fields...); },
        json_fields());
  }
};

using InteractiveDataScienceDataRoomV2 =
    shared::BasicInteractiveDataRoom<"InteractiveDataScienceDataRoomV2",
                                     DataScienceDataRoomConfigurationV2, DataScienceCommitV2>;
using DataScienceDataRoomV2 =
    shared::BasicDataRoom<"DataScienceDataRoomV2", DataScienceDataRoomConfigurationV2,
                          InteractiveDataScienceDataRoomV2>;

}  // namespace tzr::data_science::v2
