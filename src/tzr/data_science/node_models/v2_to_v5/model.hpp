/*
 * Assembles the V2 node type from shared templates, layer by layer: each alias is an argument of a
 * later one, from the leaf and computation kinds up to the node and the map of nodes, so their
 * order matters. The string arguments are part of the types, which keeps them distinct from other
 * models' types built from the same templates. Only the computation kinds are spelled out here, as
 * a variant with its JSON tags.
 */
#pragma once
// The V2 node model (rooms and commits v2 to v5): its leaves are the validated
// tables, its computations add SQLite and post to the v0/v1 kinds (the records
// themselves are shared, later node models reuse them).

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tzr/data_science/shared/model.hpp"
#include "tzr/data_science/shared/node_ids.hpp"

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

// Holds one computation at a time; a default-constructed value holds a SqlComputationNode, the
// first alternative.
struct ComputationNodeKindV2 {
  std::variant<SqlComputationNode, SqliteComputationNode, ScriptingComputationNode,
               SyntheticDataComputationNode, S3SinkComputationNode, MatchingComputationNode,
               PostComputationNode>
      value;

  // Two values are equal only when they hold the same kind and equal records, so an SQL node never
  // equals an SQLite node, even with the same statement.
  bool operator==(const ComputationNodeKindV2&) const = default;
  static constexpr auto json_schema() {
    // The tags are part of the JSON format, so renaming one breaks the reading of rooms already
    // written. They need not follow the type names: MatchingComputationNode is "match". A new kind
    // needs an alternative above and a tag here.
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

using NodeMapV2 = shared::NodeMapOf<NodeV2>;

}  // namespace tzr::data_science::v2
