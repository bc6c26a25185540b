#pragma once
// The V9 node model, shared by rooms and commits v9 to v13: V6's kinds with
// environment nodes added, scripting whose Python may name such an
// environment, and the wider connectors (connectors.hpp). The leaf and the
// other computation records are those of earlier models, unchanged.
// A node owns all it holds: copying one is a deep copy.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/node_models/v2_to_v5/model.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"
#include "tzr/data_science/node_models/v9_to_v13/connectors.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v9::shared {

namespace ds = data_science::shared;

using ds::MatchingComputationNode;
using ds::PostComputationNode;
using ds::RawLeafNode;
using ds::S3SinkComputationNode;
using ds::Script;
using ds::SqlComputationNode;
using ds::SqliteComputationNode;
using ds::SyntheticDataComputationNode;
using ds::TableLeafNodeV2;
using ds::TableMapping;
using v2::LeafNodeV2;
using v6::shared::DatasetSinkComputationNode;
using v6::shared::DatasetSinkEncryptionKeyDependency;
using v6::shared::DatasetSinkInput;
using v6::shared::InputDataType;
using v6::shared::PreviewComputationNode;
using v6::shared::ZipInputDataType;

// The environment id is always written, as null when the script runs in the
// worker's own Python.
struct PythonOptions {
  std::optional<std::string> custom_virtual_environment_id;

  bool operator==(const PythonOptions&) const = default;
  static constexpr auto json_schema() {
    return json::record(
        "PythonOptions",
        json::field("customVirtualEnvironmentId", &PythonOptions::custom_virtual_environment_id));
  }
};

struct ScriptingLanguageV9 {
  struct R {
    bool operator==(const R&) const = default;
  };
  std::variant<PythonOptions, R> value;

  bool operator==(const ScriptingLanguageV9&) const = default;
  static constexpr auto json_schema() {
    return json::tagged("ScriptingLanguageV9", &ScriptingLanguageV9::value,
                        json::newtype<PythonOptions>("python"), json::unit<R>("r"));
  }
};

// The scripting record of earlier models with the V9 language.
using ScriptingComputationNodeV9 =
    ds::BasicScriptingComputationNode<"ScriptingComputationNodeV9", ScriptingLanguageV9>;

struct ComputationNodeKindV9 {
  std::variant<SqlComputationNode, SqliteComputationNode, ScriptingComputationNodeV9,
               SyntheticDataComputationNode, S3SinkComputationNode, MatchingComputationNode,
               PostComputationNode, PreviewComputationNode, ImportConnectorNodeV9,
               ExportConnectorNodeV9, DatasetSinkComputationNode, EnvironmentComputationNode>
      value;

  bool operator==(const ComputationNodeKindV9&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(
        "ComputationNodeKindV9", &ComputationNodeKindV9::value,
        json::newtype<SqlComputationNode>("sql"), json::newtype<SqliteComputationNode>("sqlite"),
        json::newtype<ScriptingComputationNodeV9>("scripting"),
        json::newtype<SyntheticDataComputationNode>("syntheticData"),
        json::newtype<S3SinkComputationNode>("s3Sink"),
        json::newtype<MatchingComputationNode>("match"), json::newtype<PostComputationNode>("post"),
        json::newtype<PreviewComputationNode>("preview"),
        json::newtype<ImportConnectorNodeV9>("importConnector"),
        json::newtype<ExportConnectorNodeV9>("exportConnector"),
        json::newtype<DatasetSinkComputationNode>("datasetSink"),
        json::newtype<EnvironmentComputationNode>("environment"));
  }
};

using ComputationNodeV9 = ds::BasicComputationNode<"ComputationNodeV9", ComputationNodeKindV9>;
using NodeKindV9 = ds::BasicNodeKind<"NodeKindV9", LeafNodeV2, ComputationNodeV9>;
using NodeV9 = ds::BasicNode<"NodeV9", NodeKindV9>;

}  // namespace tzr::data_science::v9::shared
