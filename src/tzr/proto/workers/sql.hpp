#pragma once
// Configuration of the SQL worker: a table validation (rooms v0 and v1) or a
// computation with its table mappings. Only written, never read.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tzr/proto/schema.hpp"

namespace tzr::proto::workers::sql {

// Wire numbers; high-level "integer", "float", "string" map to 0, 2, 1.
enum class ColumnDataType : std::int32_t { Integer = 0, String = 1, Float = 2 };

struct ColumnFormat {
  ColumnDataType data_type = ColumnDataType::Integer;
  bool is_nullable = false;

  TZR_PROTO_MESSAGE(ColumnFormat, TZR_PROTO_FIELD(1, data_type), TZR_PROTO_FIELD(2, is_nullable))
};

struct SqlColumn {
  std::optional<std::string> name{};
  std::optional<ColumnFormat> data_format{};

  TZR_PROTO_MESSAGE(SqlColumn, TZR_PROTO_FIELD(1, name), TZR_PROTO_FIELD(2, data_format))
};

struct SqlTableSchema {
  std::vector<SqlColumn> columns{};

  TZR_PROTO_MESSAGE(SqlTableSchema, TZR_PROTO_FIELD(1, columns))
};

struct SqlTableValidation {
  std::optional<SqlTableSchema> schema{};

  TZR_PROTO_MESSAGE(SqlTableValidation, TZR_PROTO_FIELD(1, schema))
};

struct PrivacyFilter {
  std::uint64_t minimum_rows_count = 0;

  TZR_PROTO_MESSAGE(PrivacyFilter, TZR_PROTO_FIELD(1, minimum_rows_count))
};

struct Constraint {
  std::string description{};

  TZR_PROTO_MESSAGE(Constraint, TZR_PROTO_FIELD(1, description))
};

struct TableDependencyMapping {
  std::string table{};  // the name the statement uses
  std::string dependency{};  // compiled id of the node that provides it

  TZR_PROTO_MESSAGE(TableDependencyMapping,
                    TZR_PROTO_FIELD(1, table),
                    TZR_PROTO_FIELD(2, dependency))
};

struct SqlComputation {
  std::string statement{};
  std::optional<PrivacyFilter> privacy_filter{};
  std::vector<Constraint> constraints{};
  std::vector<TableDependencyMapping> table_dependency_mappings{};

  TZR_PROTO_MESSAGE(SqlComputation,
                    TZR_PROTO_FIELD(1, statement),
                    TZR_PROTO_FIELD(2, privacy_filter),
                    TZR_PROTO_FIELD(3, constraints),
                    TZR_PROTO_FIELD(4, table_dependency_mappings))
};

struct SqlWorkerConfiguration {
  std::variant<std::monostate, SqlTableValidation, SqlComputation> configuration{};

  TZR_PROTO_MESSAGE(SqlWorkerConfiguration,
                    TZR_PROTO_ONEOF(configuration,
                                    TZR_PROTO_VARIANT(1, "validation", SqlTableValidation),
                                    TZR_PROTO_VARIANT(2, "computation", SqlComputation)))
};

// Framed encoding (varint of the size, then the message), allocated once.
Bytes encode_sql_worker_configuration(const SqlWorkerConfiguration& configuration);

}  // namespace tzr::proto::workers::sql
