/*
 * Lowers one high-level node into compute elements appended to the caller's list. A raw leaf
 * becomes one element under the node's own id, a table leaf becomes a leaf and a SQL validation
 * worker that reads it, and a computation goes to the add_computation overload for its record.
 */
#include "tzr/data_science/shared/node_compiler.hpp"

#include <utility>

#include "tzr/data_science/shared/computation_builders.hpp"

namespace tzr::data_science::shared {
namespace {

namespace dr = proto::data_room;
namespace sql = proto::workers::sql;

// The suffixes must match those node_ids.hpp derives, since dependants and permissions find these
// elements by id alone. A table node "t" yields "t_leaf" and "t_verification", and no element
// named plain "t".
void add_table_leaf(const Node& node, const LeafNode& leaf, const TableLeafNode& table,
                    Elements& elements, const WorkerProtocols& protocols) {
  elements.push_back(make_leaf_element(node.id + "_leaf", node.name + "_leaf", leaf.is_required));
  sql::SqlTableSchema schema;
  schema.columns.reserve(table.columns.size());
  for (const auto& column : table.columns) {
    schema.columns.push_back(sql::SqlColumn{
        .name = column.name,
        .data_format = sql::ColumnFormat{.data_type = to_sql_column_type(column.data_format.data_type),
                                         .is_nullable = column.data_format.is_nullable}});
  }
  const sql::SqlWorkerConfiguration configuration{
      .configuration = sql::SqlTableValidation{.schema = std::move(schema)}};
  elements.push_back(make_worker_element(
      WorkerElement{.id = node.id + "_verification",
                    .node_name = node.name + "_verification",
                    .config = sql::encode_sql_worker_configuration(configuration),
                    .dependencies = {node.id + "_leaf"},
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = table.sql_specification_id},
      protocols));
}

}  // namespace

// String is also the result for a value outside the enumerators, so a new column type compiles as
// text until it gets a case here.
sql::ColumnDataType to_sql_column_type(ColumnDataType type) {
  switch (type) {
    case ColumnDataType::Integer:
      return sql::ColumnDataType::Integer;
    case ColumnDataType::Float:
      return sql::ColumnDataType::Float;
    case ColumnDataType::String:
      break;
  }
  return sql::ColumnDataType::String;
}

void add_node_configuration_elements(const Node& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMap& nodes) {
  if (const auto* leaf = std::get_if<LeafNode>(&node.kind.value)) {
    if (const auto* table = std::get_if<TableLeafNode>(&leaf->kind.value)) {
      add_table_leaf(node, *leaf, *table, elements, protocols);
    } else {
      // A raw leaf keeps the bare id because its dependency and permission suffixes are both
      // empty.
      elements.push_back(make_leaf_element(node.id, node.name, leaf->is_required));
    }
    return;
  }
  const NodeHeader header{node.id, node.name};
  // Leaves have returned by now, so the kind holds a computation and std::get cannot throw.
  std::visit(
      [&](const auto& computation) {
        add_computation(header, computation, elements, protocols, nodes, S3RegionRule::Optional);
      },
      std::get<ComputationNode>(node.kind.value).kind.value);
}

}  // namespace tzr::data_science::shared
