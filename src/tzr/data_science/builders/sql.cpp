/*
 * Builds the SQL worker configuration from a statement, an optional privacy filter and resolved
 * table entries.
 */
#include "tzr/data_science/builders/sql.hpp"

namespace tzr::data_science::shared::builders {

namespace sql = proto::workers::sql;

sql::SqlWorkerConfiguration construct_sql_worker_configuration(
    const std::string& statement, const std::optional<SqlNodePrivacyFilter>& privacy_filter,
    const std::vector<TableDependencyEntry>& entries) {
  sql::SqlComputation computation{.statement = statement};
  // Without a filter the field stays unset, which differs from a minimum of 0.
  if (privacy_filter) {
    // The signed count travels in the unsigned wire field with the same bits.
    computation.privacy_filter = sql::PrivacyFilter{
        .minimum_rows_count = static_cast<std::uint64_t>(privacy_filter->minimum_rows_count)};
  }
  computation.table_dependency_mappings.reserve(entries.size());
  // Copies just the mappings, in entry order; extra ids are left for the caller's dependency list.
  for (const auto& entry : entries) computation.table_dependency_mappings.push_back(entry.mapping);
  return sql::SqlWorkerConfiguration{.configuration = std::move(computation)};
}

}  // namespace tzr::data_science::shared::builders
