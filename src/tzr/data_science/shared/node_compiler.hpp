#pragma once
// Lowers one high-level node of a v0/v1 data science room into the compute
// elements the platform runs, appending them to the element list.

#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/model.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared {

void add_node_configuration_elements(const Node& node, Elements& elements,
                                     const WorkerProtocols& protocols, const NodeMap& nodes);

// Column types as the SQL and synthetic-data workers number them.
proto::workers::sql::ColumnDataType to_sql_column_type(ColumnDataType type);

}  // namespace tzr::data_science::shared
