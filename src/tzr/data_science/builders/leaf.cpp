/*
 * Lowers table leaves into elements, in one of two ways. Both overloads add the "_leaf" element
 * first and then a check that names it as its input. One encodes column types and nullability for
 * a SQL worker; the other gathers the column and table validations and hands them to the function
 * the version's profile points to, which adds the remaining elements.
 */
#include "tzr/data_science/builders/leaf.hpp"

#include "tzr/validation_config/v0.hpp"

namespace tzr::data_science::shared::builders {

namespace sql = proto::workers::sql;

// String leaves the switch and shares the final return, so a value outside the three enumerators
// also becomes String.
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

// A node with id "t" yields "t_leaf" and then "t_verification", which depends on "t_leaf". The two
// suffixes must agree between the calls. Schema columns keep the table's order.
void add_table_leaf(const NodeHeader& node, bool is_required, const TableLeafNode& table,
                    Elements& elements, const WorkerProtocols& protocols) {
  add_leaf_element(elements, node.id + "_leaf", node.name + "_leaf", is_required);
  sql::SqlTableSchema schema;
  schema.columns.reserve(table.columns.size());
  for (const auto& column : table.columns) {
    schema.columns.push_back(sql::SqlColumn{
        .name = column.name,
        .data_format =
            sql::ColumnFormat{.data_type = to_sql_column_type(column.data_format.data_type),
                              .is_nullable = column.data_format.is_nullable}});
  }
  const sql::SqlWorkerConfiguration configuration{
      .configuration = sql::SqlTableValidation{.schema = std::move(schema)}};
  add_worker_element(
      elements,
      WorkerElement{.id = node.id + "_verification",
                    .node_name = node.name + "_verification",
                    .config = sql::encode_sql_worker_configuration(configuration),
                    .dependencies = {node.id + "_leaf"},
                    .output_format = dr::ComputeNodeFormat::Zip,
                    .specification_id = table.sql_specification_id},
      protocols);
}

void add_table_leaf(const NodeHeader& node, bool is_required, const TableLeafNodeV2& table,
                    Elements& elements, const WorkerProtocols& protocols,
                    const VersionProfile& profile, const CompileSettings& settings) {
  // A profile without a validation function is a mismatch between model and profile, hence
  // logic_error; what the node itself asks for wrongly is a CompileError.
  if (profile.table_validation == nullptr) {
    throw std::logic_error("a node model with validated tables needs a validation generation");
  }
  const auto& validation = table.validation_node;
  // An absent option counts as false, so such a table passes even under a refusing profile.
  const bool drop_invalid_rows = validation.drop_invalid_rows.value_or(false);
  if (drop_invalid_rows && profile.drop_invalid_rows == DropInvalidRows::Refuse) {
    throw CompileError(std::string(profile.drop_invalid_rows_refusal));
  }
  const std::string leaf_id = node.id + "_leaf";
  add_leaf_element(elements, leaf_id, node.name + "_leaf", is_required);
  // Looked up under every profile, because the Python protocol is needed for the validation itself
  // and is also the starting value for the static contents.
  const auto python = protocols.find(validation.python_specification_id);
  if (python == protocols.end()) {
    throw CompileError("No python enclave specification found for '" +
                       validation.python_specification_id + "'");
  }
  validation_config::v0::ValidationConfigV0 config{.columns = {}, .table = validation.validation};
  config.columns.reserve(table.columns.size());
  for (const auto& column : table.columns) config.columns.push_back(column.validation);
  const validation_config::v0::ValidationConfig validation_config{std::move(config)};
  // Example: with Python on protocol 3 and the static content specification on 1,
  // PythonSpecification gives 3 for both, while OwnSpecification gives 1 for the static contents.
  std::uint32_t static_content_protocol = python->second;
  switch (profile.table_static_content) {
    case TableStaticContentProtocol::PythonSpecification:
      // The static contents run with the Python specification's protocol:
      // only the Python specification is looked up.
      break;
    case TableStaticContentProtocol::OwnSpecification: {
      const auto found = protocols.find(validation.static_content_specification_id);
      if (found == protocols.end()) {
        throw CompileError("No driver enclave specification found for '" +
                           validation.static_content_specification_id + "'");
      }
      static_content_protocol = found->second;
      break;
    }
  }
  // Rows are dropped only if the node asks and the profile says PassOn; a request under a profile
  // that neither refuses nor passes it on compiles with false.
  profile.table_validation(
      elements, {.prefix = node.id,
                 .data_node_id = leaf_id,
                 .config = validation_config,
                 .static_content_specification_id = validation.static_content_specification_id,
                 .static_content_protocol = static_content_protocol,
                 .python_specification_id = validation.python_specification_id,
                 .python_protocol = python->second,
                 .should_write_parquet = false,
                 .force_spark_validation = settings.force_spark_validation,
                 .should_drop_invalid_rows =
                     drop_invalid_rows && profile.drop_invalid_rows == DropInvalidRows::PassOn});
}

}  // namespace tzr::data_science::shared::builders
