#pragma once
// The V6 node model, shared by rooms and commits v6 to v8: the V2 kinds with
// previews, AWS import and export connectors and dataset sinks added. The
// leaf and the other computation records are those of earlier models,
// unchanged. A node owns all it holds: copying one is a deep copy.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/node_ids.hpp"
#include "tzr/data_science/shared/records.hpp"
#include "tzr/data_science/node_models/v2_to_v5/model.hpp"
#include "tzr/data_science/node_models/v6_to_v8/connectors.hpp"
#include "tzr/data_science/node_models/v6_to_v8/dataset_sink.hpp"
#include "tzr/json/codec.hpp"

namespace tzr::data_science::v6::shared {

namespace ds = data_science::shared;

using ds::MatchingComputationNode;
using ds::Participant;
using ds::PostComputationNode;
using ds::RawLeafNode;
using ds::S3SinkComputationNode;
using ds::ScriptingComputationNode;
using ds::SqlComputationNode;
using ds::SqliteComputationNode;
using ds::SyntheticDataComputationNode;
using ds::TableLeafNodeV2;
using ds::TableMapping;
using v2::LeafNodeV2;

struct ComputationNodeKindV6 {
  std::variant<SqlComputationNode, SqliteComputationNode, ScriptingComputationNode,
               SyntheticDataComputationNode, S3SinkComputationNode, MatchingComputationNode,
               PostComputationNode, PreviewComputationNode, ImportConnectorNode,
               ExportConnectorNode, DatasetSinkComputationNode>
      value;

  bool operator==(const ComputationNodeKindV6&) const = default;
  static constexpr auto json_schema() {
    return json::tagged(
        "ComputationNodeKindV6", &ComputationNodeKindV6::value,
        json::newtype<SqlComputationNode>("sql"), json::newtype<SqliteComputationNode>("sqlite"),
        json::newtype<ScriptingComputationNode>("scripting"),
        json::newtype<SyntheticDataComputationNode>("syntheticData"),
        json::newtype<S3SinkComputationNode>("s3Sink"),
        json::newtype<MatchingComputationNode>("match"), json::newtype<PostComputationNode>("post"),
        json::newtype<PreviewComputationNode>("preview"),
        json::newtype<ImportConnectorNode>("importConnector"),
        json::newtype<ExportConnectorNode>("exportConnector"),
        json::newtype<DatasetSinkComputationNode>("datasetSink"));
  }
};

using ComputationNodeV6 = ds::BasicComputationNode<"ComputationNodeV6", ComputationNodeKindV6>;
using NodeKindV6 = ds::BasicNodeKind<"NodeKindV6", LeafNodeV2, ComputationNodeV6>;
using NodeV6 = ds::BasicNode<"NodeV6", NodeKindV6>;
using NodeMapV6 = ds::NodeMapOf<NodeV6>;

// One node from a whole JSON document; json::Error on the first problem.
inline NodeV6 read_node_v6_json(std::string_view text) { return json::from_text<NodeV6>(text); }
inline NodeV6 read_node_v6_json(std::span<const std::uint8_t> bytes) {
  return json::from_bytes<NodeV6>(bytes);
}
// A JSON array of nodes, in array order.
inline std::vector<NodeV6> read_nodes_v6_json(std::string_view text) {
  return json::from_text<std::vector<NodeV6>>(text);
}
inline std::vector<NodeV6> read_nodes_v6_json(std::span<const std::uint8_t> bytes) {
  return json::from_bytes<std::vector<NodeV6>>(bytes);
}
// Compact JSON, keys in declaration order.
inline std::string write_node_v6_json(const NodeV6& node) { return json::to_string(node); }

}  // namespace tzr::data_science::v6::shared
