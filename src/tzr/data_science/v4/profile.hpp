#pragma once
// The node settings of data science v4: tables are validated by generation
// v1, and dependants read a table's validated dataset and also wait for its
// check, so roles on a table are granted its validation container and its
// data owners the check and the report; SQLite containers ask for 2 GiB and
// the whole chunk cache, scripting containers for the node's own memory.

#include "tzr/data_science/v3/profile.hpp"
#include "tzr/validation/v1/validation.hpp"

namespace tzr::data_science::v4 {

inline constexpr shared::VersionProfile profile = [] {
  shared::VersionProfile p = v3::profile;
  p.table_validation = &validation::v1::add_nodes_for_validation;
  p.table_reading = shared::TableReading::ValidatedDataset;
  p.table_grants = shared::TableGrantPlacement::CheckAndReportAfterParticipant;
  p.sqlite_memory = {.minimum_container_memory_size = 2147483648u,
                     .extra_chunk_cache_size_to_available_memory_ratio = 1.0f};
  p.scripting_memory_from_node = true;
  return p;
}();

using NodeModelV4 = shared::ProfiledNodeModel<v2::NodeV2, profile>;

}  // namespace tzr::data_science::v4
