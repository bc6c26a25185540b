#pragma once
// What every node builder takes: the node's two texts, the element list it
// appends to, the specification protocols, the node map of the version's node
// model and the version's profile. Builders throw CompileError; elements
// appended before a failure stay in the list.

#include <string>

#include "tzr/core/bytes.hpp"
#include "tzr/data_science/shared/elements.hpp"
#include "tzr/data_science/shared/profile.hpp"
#include "tzr/proto/workers/container.hpp"
#include "tzr/proto/workers/sql.hpp"

namespace tzr::data_science::shared::builders {

namespace dr = proto::data_room;
namespace container = proto::workers::container;

// The two texts of a node that its elements are named after.
struct NodeHeader {
  const std::string& id;
  const std::string& name;
};

inline proto::Bytes encode_container(const container::ContainerWorkerConfiguration& configuration) {
  return container::encode_container_worker_configuration(configuration);
}

proto::workers::sql::ColumnDataType to_sql_column_type(ColumnDataType type);

}  // namespace tzr::data_science::shared::builders
